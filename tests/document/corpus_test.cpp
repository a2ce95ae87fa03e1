// Every file of the generated corpus of good, unusual and broken pictures,
// opened and added as a stamp: it becomes the right RGBA picture, or it is
// refused and the editor state is exactly as it was.
#include "corpus/corpus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/history.h"
#include "document/open.h"
#include "document/view.h"
#include "overlays/add.h"
#include "picture/codec.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::busy_state;
using testing::CorpusFile;
using testing::ScriptedUi;
using testing::snapshot;

// How one command ended. `message` holds the exception's text and stays empty when the command
// returned normally.
struct Outcome {
    bool refused = false;
    std::string message;
};

// Runs the command the way the window's handler boundary does, noting how it ended.
Outcome run(const std::function<void()>& command, const CorpusFile& f) {
    Outcome out;
    try {
        command();
    } catch (const DecodeError& e) {
        out.refused = true;
        out.message = e.what();
    } catch (const std::exception& e) {
        // Any other standard exception fails the test at once but still counts as a refusal, so
        // the caller goes on to check that the state is untouched.
        ADD_FAILURE() << f.name
                      << " was refused with an exception other than DecodeError: " << e.what();
        out.refused = true;
        out.message = e.what();
    }
    return out;
}

// Checks a refusal's text against the file it came from. A file marked "either" may be refused as
// well as one marked "refuse"; only "accept" makes the refusal itself a failure.
void expect_sound_refusal(const Outcome& out, const CorpusFile& f) {
    EXPECT_NE(f.expectation, "accept") << f.name << " was refused: " << out.message;
    // The file, then why.
    const std::string named = "cannot decode " + f.path + ": ";
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix: a message that names the file further on gives npos and fails.
    EXPECT_EQ(out.message.rfind(named, 0), 0u) << out.message;
    EXPECT_GT(out.message.size(), named.size()) << "no reason given for " << f.name;
    EXPECT_EQ(out.message.find_first_of("\r\n"), std::string::npos)
        << "the diagnostic for " << f.name << " spans lines: " << out.message;
}

TEST(Corpus, EachFileOpensAsItsPictureOrIsRefusedWithTheStateUntouched) {
    for (const CorpusFile& f : testing::corpus().files) {
        SCOPED_TRACE(f.name);
        ScriptedUi scripted;
        const Callbacks ui = scripted.callbacks();
        // Each file gets a fresh state, so what one file leaves behind cannot affect the next. The
        // snapshot must be taken before the command runs, as it is the reference for "untouched".
        EditorState s = busy_state(ui);
        const testing::StateSnapshot before = snapshot(s);
        scripted.open_paths = {f.path};

        // The boundary writes the one diagnostic line; the decoder and its
        // libraries add nothing of their own to standard error.
        ::testing::internal::CaptureStderr();
        // `run` turns a standard exception into an Outcome, so the capture started above is also
        // ended when the file is refused.
        const Outcome out = run([&] { open_image(s, ui); }, f);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (out.refused) {
            expect_sound_refusal(out, f);
            EXPECT_EQ(snapshot(s), before) << "a refused open changed the state";
            continue;
        }
        // A file marked "either" that did open goes on to the checks below: it may be refused, but
        // it may not decode to a wrong picture.
        if (f.expectation == "refuse") {
            ADD_FAILURE() << f.name << " should have been refused";
            continue;
        }
        // A failed ASSERT leaves the whole test, not just this file's turn. It has to come first
        // because the next line dereferences the optional.
        ASSERT_TRUE(s.base_picture.has_value());
        EXPECT_EQ(testing::difference(*s.base_picture, f), "");
        EXPECT_TRUE(s.working_picture == s.base_picture);
        // Opening replaces the busy state's work: one history step, nothing to redo, no overlays,
        // and the picture back at the origin.
        EXPECT_EQ(s.history.steps().size(), 1u);
        EXPECT_TRUE(s.history.redo_steps().empty());
        EXPECT_TRUE(s.overlays.empty());
        EXPECT_EQ(s.picture_offset, (Point{0, 0}));
    }
}

TEST(Corpus, EachFileBecomesAStampOfItsPictureOrIsRefusedWithTheStateUntouched) {
    for (const CorpusFile& f : testing::corpus().files) {
        SCOPED_TRACE(f.name);
        ScriptedUi scripted;
        const Callbacks ui = scripted.callbacks();
        EditorState s = busy_state(ui);
        const testing::StateSnapshot before = snapshot(s);
        scripted.open_paths = {f.path};

        const Outcome out = run([&] { add_stamp(s, ui); }, f);
        if (out.refused) {
            expect_sound_refusal(out, f);
            EXPECT_EQ(snapshot(s), before) << "a refused stamp changed the state";
            continue;
        }
        if (f.expectation == "refuse") {
            ADD_FAILURE() << f.name << " should have been refused";
            continue;
        }
        // Comes before `back()`, which needs a non-empty list; a count one above the old one
        // guarantees that.
        ASSERT_EQ(s.overlays.size(), before.overlays.size() + 1);
        // get_if gives null when the last overlay is of another kind. The pointer refers into
        // `s.overlays`, so it holds only while that list is unchanged.
        const Stamp* stamp = std::get_if<Stamp>(&s.overlays.back().kind);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(testing::difference(stamp->picture, f), "");
        EXPECT_EQ(stamp->picture.width, f.width);
        EXPECT_EQ(stamp->picture.height, f.height);
        // Nothing else moved.
        testing::StateSnapshot rest = snapshot(s);
        // Takes the new stamp off the snapshot, not off `s`; what remains must equal the snapshot
        // from before the command.
        rest.overlays.pop_back();
        EXPECT_EQ(rest, before);
    }
}

TEST(Corpus, AFolderOrAMissingFileIsRefusedWithTheStateUntouched) {
    testing::TempDir dir;
    // The folder carries a picture's extension, so its name alone does not tell it from a file;
    // "missing.png" is never created.
    std::filesystem::create_directory(dir.path / "folder.png");
    for (const std::string name : {"folder.png", "missing.png"}) {
        // Size, tolerance and pixels keep their defaults, since a refusal is checked by name, path
        // and expectation only.
        const CorpusFile f{name, dir.file(name), "refuse"};
        for (const bool as_stamp : {false, true}) {
            SCOPED_TRACE(name + (as_stamp ? " as a stamp" : " opened"));
            ScriptedUi scripted;
            const Callbacks ui = scripted.callbacks();
            EditorState s = busy_state(ui);
            const testing::StateSnapshot before = snapshot(s);
            scripted.open_paths = {f.path};
            const Outcome out = run([&] { as_stamp ? add_stamp(s, ui) : open_image(s, ui); }, f);
            ASSERT_TRUE(out.refused);
            expect_sound_refusal(out, f);
            EXPECT_EQ(snapshot(s), before);
        }
    }
}

// A refusal and its one diagnostic line also come from the decoder alone, for
// the bytes in memory that the fuzzer feeds it.
TEST(Corpus, BytesInMemoryDecodeLikeTheFile) {
    for (const CorpusFile& f : testing::corpus().files) {
        SCOPED_TRACE(f.name);
        const std::vector<std::uint8_t> bytes = testing::corpus_detail::read_bytes(f.path);
        bool from_file_refused = false;
        Picture from_file;
        try {
            from_file = decode_picture(f.path);
        } catch (const DecodeError&) {
            from_file_refused = true;
        }
        // Kept apart from the first try, so that the bytes are decoded even when the file was
        // refused. The manifest's expectation plays no part here: the two ways only have to agree.
        try {
            const Picture from_memory = decode_picture_bytes(bytes.data(), bytes.size());
            // If the file was refused, `from_file` is still a default Picture and comparing with
            // it would mean nothing.
            ASSERT_FALSE(from_file_refused);
            EXPECT_TRUE(from_memory == from_file);
        } catch (const DecodeError& e) {
            EXPECT_TRUE(from_file_refused);
            EXPECT_EQ(std::string(e.what()).find_first_of("\r\n"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace ostrelu
