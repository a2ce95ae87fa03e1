#pragma once

// The corpus of good, unusual and broken picture files that make_corpus.py
// writes, generated once per test program into a temporary folder.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "support/fixtures.h"

namespace ostrelu::testing {

struct CorpusFile {
    std::string name;
    std::string path;         // UTF-8
    std::string expectation;  // "accept", "refuse" or "either" (see make_corpus.py)
    int width = 0;
    int height = 0;
    int tolerance = 0;               // largest difference allowed per channel
    std::vector<std::uint8_t> rgba;  // the pixels it must decode to, if it decodes
};

struct Corpus {
    TempDir dir;
    std::vector<CorpusFile> files;

    const CorpusFile& file(const std::string& name) const {
        for (const CorpusFile& f : files)
            if (f.name == name) return f;
        throw std::invalid_argument("no corpus file " + name);
    }
};

namespace corpus_detail {

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void generate(const std::filesystem::path& folder) {
#ifdef OSTRELU_PREBUILT_CORPUS
    // Made by the build with the build machine's Python, where the tests
    // cannot start it themselves (Windows programs under Wine).
    std::filesystem::copy(std::filesystem::path(OSTRELU_PREBUILT_CORPUS), folder,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    return;
#endif
    // The generator sits next to this header; the tests run from the build tree.
    const std::filesystem::path script =
        std::filesystem::path(__FILE__).parent_path() / "make_corpus.py";
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = python + " \"" + script.string() + "\" \"" + folder.string() + "\"";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("corpus generation failed: " + command);
}

inline void load(Corpus& c) {
    c.files.clear();
    generate(c.dir.path);
    std::ifstream manifest(c.dir.path / "manifest.tsv");
    if (!manifest) throw std::runtime_error("the corpus has no manifest");
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        CorpusFile f;
        std::getline(fields, f.name, '\t');
        std::getline(fields, f.expectation, '\t');
        fields >> f.width >> f.height >> f.tolerance;
        f.path = c.dir.file("files/" + f.name);
        if (f.width > 0) f.rgba = read_bytes(c.dir.path / "expected" / (f.name + ".rgba"));
        c.files.push_back(std::move(f));
    }
    if (c.files.empty()) throw std::runtime_error("the corpus is empty");
}

}  // namespace corpus_detail

inline const Corpus& corpus() {
    static Corpus generated;
    static const bool loaded = (corpus_detail::load(generated), true);
    (void)loaded;
    return generated;
}

// Empty when `picture` is the file's expected picture within its tolerance,
// otherwise what differs.
inline std::string difference(const Picture& picture, const CorpusFile& f) {
    if (picture.width != f.width || picture.height != f.height)
        return "decoded as " + std::to_string(picture.width) + " x " +
               std::to_string(picture.height) + ", expected " + std::to_string(f.width) + " x " +
               std::to_string(f.height);
    if (f.rgba.size() != picture.byte_size()) return "the expected pixels do not match the size";
    for (std::size_t i = 0; i < f.rgba.size(); ++i) {
        const int got = picture.data()[i];
        const int want = f.rgba[i];
        if (std::abs(got - want) > f.tolerance) {
            const std::size_t pixel = i / 4;
            return "pixel (" + std::to_string(pixel % std::size_t(f.width)) + ", " +
                   std::to_string(pixel / std::size_t(f.width)) + ") channel " +
                   std::to_string(i % 4) + " is " + std::to_string(got) + ", expected " +
                   std::to_string(want) + " within " + std::to_string(f.tolerance);
        }
    }
    return {};
}

}  // namespace ostrelu::testing
