#include "effects/pixel_ops.h"

#include <gtest/gtest.h>
#include <hwy/highway.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "document/edits.h"
#include "document/history_commands.h"
#include "document/view.h"
#include "effects/effect_table.h"
#include "support/fixtures.h"

namespace ostrelu {
namespace {

using testing::picture_from;

// Below, above and far above 1, where the blend clamps.
constexpr double SLIDER_FACTORS[] = {0.7, 1.3, 1.9};

// A slider's name and value, for failure messages.
std::string with_factor(const char* name, double factor) {
    std::string out = name;
    out += ' ';
    out += std::to_string(factor);
    return out;
}

Picture noise_picture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    PixelBuffer buf(width, height);
    for (std::size_t i = 0; i < buf.byte_size(); ++i)
        buf.data()[i] = static_cast<std::uint8_t>(random() & 0xff);
    return std::move(buf).freeze();
}

// The pixel loops are compiled for every vector width and the widest one the
// processor has is chosen at run time. Each test of this suite runs once per
// width the processor has, restricted to it, so all of them are held to the
// same exact results.
class OnEachVectorTarget : public ::testing::TestWithParam<std::int64_t> {
  protected:
    void SetUp() override { hwy::SetSupportedTargetsForTest(GetParam()); }
    void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

INSTANTIATE_TEST_SUITE_P(PixelOps, OnEachVectorTarget,
                         ::testing::ValuesIn(hwy::SupportedAndGeneratedTargets()),
                         [](const ::testing::TestParamInfo<std::int64_t>& target) {
                             return std::string(hwy::TargetName(target.param));
                         });

// Every operation runs on both cores in row bands; whatever the split, the bytes
// must be those of one pass on one thread.
TEST_P(OnEachVectorTarget, AnySplitIntoBandsGivesTheSingleThreadedPicture) {
    std::vector<std::pair<std::string, std::function<Picture(const Picture&, Bands)>>> ops;
    for (const OneClickEffect& effect : ONE_CLICK_EFFECTS)
        ops.emplace_back(effect.name, [&effect](const Picture& p, Bands b) {
            return make_picture(effect, p, b);
        });
    for (const ToneSlider& slider : TONE_SLIDERS)
        for (const double factor : SLIDER_FACTORS)
            ops.emplace_back(with_factor(slider.name, factor),
                             [&slider, factor](const Picture& p, Bands b) {
                                 return enhanced(p, slider.reference, factor, b);
                             });
    // Tall enough to be split between the cores, with bands that end mid-kernel.
    const Picture in = noise_picture(203, 301, 7);
    for (const auto& [name, op] : ops) {
        const Picture one = op(in, in_turn(1));
        EXPECT_EQ(op(in, Bands{}), one) << name << ": threads";
        EXPECT_EQ(op(in, in_turn(13)), one) << name << ": 13 bands";
        EXPECT_EQ(op(in, in_turn(301)), one) << name << ": a band per row";
    }
}

// Every colour there is, once each, with varied alpha.
const Picture& all_colours() {
    static const Picture all = [] {
        PixelBuffer buf(4096, 4096);
        for (std::uint32_t i = 0; i < (1u << 24); ++i) {
            std::uint8_t* p = buf.data() + std::size_t{i} * 4;
            p[0] = static_cast<std::uint8_t>(i >> 16);
            p[1] = static_cast<std::uint8_t>(i >> 8);
            p[2] = static_cast<std::uint8_t>(i);
            p[3] = static_cast<std::uint8_t>(i * 31);
        }
        return std::move(buf).freeze();
    }();
    return all;
}

// Sepia and monochrome must equal their formulas on every colour there is.
TEST_P(OnEachVectorTarget, SepiaAndMonochromeEqualTheFormulasOnAllColours) {
    const Picture& all = all_colours();
    const Picture sepia_out = testing::effect_of("apply_sepia", all);
    const Picture gray_out = testing::effect_of("apply_grayscale", all);
    std::size_t wrong_sepia = 0, wrong_gray = 0;
    for (std::uint32_t i = 0; i < (1u << 24); ++i) {
        const std::uint8_t* s = all.data() + std::size_t{i} * 4;
        const std::uint8_t* d = sepia_out.data() + std::size_t{i} * 4;
        const Rgba want = sepia_pixel(s[0], s[1], s[2]);
        if (d[0] != want.r || d[1] != want.g || d[2] != want.b || d[3] != 255) ++wrong_sepia;
        const std::uint8_t* g = gray_out.data() + std::size_t{i} * 4;
        const std::uint8_t l = luma(s[0], s[1], s[2]);
        if (g[0] != l || g[1] != l || g[2] != l || g[3] != 255) ++wrong_gray;
    }
    EXPECT_EQ(wrong_sepia, 0u);
    EXPECT_EQ(wrong_gray, 0u);
}

// The sliders must equal D + factor x (B - D) worked out per pixel.
TEST_P(OnEachVectorTarget, SlidersEqualTheFormula) {
    // An odd width leaves a few pixels after the last whole vector.
    const Picture in = noise_picture(67, 64, 3);
    const std::uint8_t mean = mean_luma(in);
    for (double factor : {0.0, 0.1, 0.3, 0.7, 1.0, 1.1, 1.3, 1.7, 2.0}) {
        const Picture bright = enhanced(in, Reference::black, factor);
        const Picture contrast = enhanced(in, Reference::mean_gray, factor);
        const Picture colour = enhanced(in, Reference::grayscale, factor);
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x) {
                const Rgba b = in.pixel(x, y);
                const double l = luma(b.r, b.g, b.b);
                const auto blend = [factor](double d, int v) {
                    const double t = std::trunc(d + factor * (v - d));
                    return static_cast<std::uint8_t>(std::clamp(t, 0.0, 255.0));
                };
                const auto expect = [&](const Picture& got, double d, const char* what) {
                    ASSERT_EQ(got.pixel(x, y),
                              (Rgba{blend(d, b.r), blend(d, b.g), blend(d, b.b), b.a}))
                        << what << " " << factor << " at " << x << "," << y;
                };
                expect(bright, 0.0, "brightness");
                expect(contrast, mean, "contrast");
                expect(colour, l, "saturation");
            }
    }
}

// A slider's result for a colour depends on the factor, the channel's level B
// and the reference level D alone; every pair that occurs in a picture must
// come out as the formula gives it, whether the factor is applied by table or
// in fixed point: positions of the slider, ones whose double-precision
// products round unevenly at whole numbers (0.7 x 90 falls just below 63,
// 0.7 x 10 does not), and factors off the slider's steps and range.
TEST(PixelOps, SlidersEqualTheFormulaOnAllColours) {
    const Picture& all = all_colours();
    const std::uint8_t mean = mean_luma(all);
    for (double factor : {0.0, 0.3, 0.7, 1.1, 1.4, 2.0, 0.123456789, 1.0 / 3, -0.25, 3.99, 6.5}) {
        std::vector<std::uint8_t> want(256 * 256);  // [D][B]
        for (int d = 0; d < 256; ++d)
            for (int b = 0; b < 256; ++b) {
                const double t = std::trunc(d + factor * (b - static_cast<double>(d)));
                want[std::size_t(d) * 256 + b] =
                    static_cast<std::uint8_t>(std::clamp(t, 0.0, 255.0));
            }
        for (const Reference reference :
             {Reference::black, Reference::mean_gray, Reference::grayscale}) {
            const Picture got = enhanced(all, reference, factor);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < (std::size_t{1} << 24); ++i) {
                const std::uint8_t* s = all.data() + i * 4;
                const std::uint8_t* g = got.data() + i * 4;
                const int d = reference == Reference::black       ? 0
                              : reference == Reference::mean_gray ? mean
                                                                  : luma(s[0], s[1], s[2]);
                const std::uint8_t* row = want.data() + std::size_t(d) * 256;
                if (g[0] != row[s[0]] || g[1] != row[s[1]] || g[2] != row[s[2]] || g[3] != s[3])
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0u) << "factor " << factor << ", reference "
                                 << static_cast<int>(reference);
        }
    }
}

// Cutting the Gaussian off at a finite width must move no output by more than 1
// against a kernel wide enough to be exact, even across the hardest edges.
TEST_P(OnEachVectorTarget, BlurIsWithinOneOfTheUntruncatedGaussian) {
    const int w = 48, h = 40;
    std::vector<int> values(static_cast<std::size_t>(w) * h * 4);
    std::mt19937 random(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const bool bright = c == 0 ? (x / 5 + y / 7) % 2 == 0 : (random() & 1) != 0;
                values[(static_cast<std::size_t>(y) * w + x) * 4 + c] = bright ? 255 : 0;
            }
    PixelBuffer buf(w, h);
    std::copy(values.begin(), values.end(), buf.data());
    const Picture in = std::move(buf).freeze();
    const Picture out = testing::effect_of("apply_blur", in);

    const int radius = 30;
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += kernel[k + radius] = std::exp(-k * k / 8.0);
    for (double& k : kernel) k /= sum;
    const auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return values[(static_cast<std::size_t>(y) * w + x) * 4 + c];
    };
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double exact = 0;
                for (int j = -radius; j <= radius; ++j)
                    for (int i = -radius; i <= radius; ++i)
                        exact += kernel[j + radius] * kernel[i + radius] * at(x + i, y + j, c);
                const int got = out.data()[(static_cast<std::size_t>(y) * w + x) * 4 + c];
                worst = std::max(worst, static_cast<int>(std::abs(got - std::lround(exact))));
            }
    EXPECT_LE(worst, 1);
}

// The blur is held to its tolerance above, not to a formula of its own, and the
// contrast's mean is summed in vectors: every target must give exactly the
// results of the plainest one.
// Rows narrower than a vector, and rows that end in a partial one, included.
TEST_P(OnEachVectorTarget, BlurAndMeanLumaGiveTheBytesOfTheScalarLoops) {
    for (const auto& [w, h] : {std::pair{131, 37}, {1, 1}, {3, 2}, {7, 9}, {21, 5}}) {
        const Picture in = noise_picture(w, h, 13);
        hwy::SetSupportedTargetsForTest(GetParam());
        const Picture blurred = testing::effect_of("apply_blur", in);
        const std::uint8_t mean = mean_luma(in);
        hwy::SetSupportedTargetsForTest(HWY_SCALAR);
        EXPECT_EQ(blurred, testing::effect_of("apply_blur", in)) << w << "x" << h;
        EXPECT_EQ(mean, mean_luma(in)) << w << "x" << h;
    }
}

// Turn, mirror and sharpening against their definitions, pixel by pixel, on
// sizes that leave partial vectors and blocks at every edge.
TEST_P(OnEachVectorTarget, GeometryAndSharpeningEqualTheirDefinitions) {
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {2, 3}, {5, 7}, {67, 130}}) {
        const Picture in = noise_picture(w, h, static_cast<unsigned>(w * 1000 + h));
        const Picture turned = testing::effect_of("rotate_left", in);
        const Picture mirror = testing::effect_of("flip_horizontal", in);
        const Picture sharp = testing::effect_of("apply_sharpen", in);
        ASSERT_EQ(turned.width, h);
        ASSERT_EQ(turned.height, w);
        const auto at = [&](int x, int y, int c) {
            return int{in.data()[(std::size_t(std::clamp(y, 0, h - 1)) * w +
                                  std::size_t(std::clamp(x, 0, w - 1))) *
                                     4 +
                                 std::size_t(c)]};
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(turned.pixel(y, w - 1 - x), in.pixel(x, y)) << w << "x" << h;
                ASSERT_EQ(mirror.pixel(w - 1 - x, y), in.pixel(x, y)) << w << "x" << h;
                for (int c = 0; c < 4; ++c) {
                    int total = 32 * at(x, y, c);
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (dx || dy) total -= 2 * at(x + dx, y + dy, c);
                    const int want =
                        std::clamp(static_cast<int>(std::floor(total / 16.0 + 0.5)), 0, 255);
                    ASSERT_EQ(sharp.data()[(std::size_t(y) * w + x) * 4 + c], want)
                        << w << "x" << h << " at " << x << "," << y << " channel " << c;
                }
            }
    }
}

// Commands make the display copy while they write the new picture; it must be
// exactly the one the canvas would make from the finished picture.
TEST_P(OnEachVectorTarget, DisplayCopiesMadeAlongAreThoseOfTheFinishedPicture) {
    // Each with the plain operation, whose picture the one made along must be.
    using Op = std::function<Picture(const Picture&, RowSink*)>;
    using Plain = std::function<Picture(const Picture&)>;
    std::vector<std::tuple<std::string, Op, Plain>> ops;
    for (const OneClickEffect& effect : ONE_CLICK_EFFECTS)
        ops.emplace_back(
            effect.name,
            [&effect](const Picture& p, RowSink* sink) { return make_picture(effect, p, sink); },
            [&effect](const Picture& p) { return make_picture(effect, p, in_turn(1)); });
    for (const ToneSlider& slider : TONE_SLIDERS)
        for (const double factor : SLIDER_FACTORS)
            ops.emplace_back(
                with_factor(slider.name, factor),
                [&slider, factor](const Picture& p, RowSink* sink) {
                    return make_rows(p.width, p.height, sink,
                                     tone_rows(p, slider.reference, factor));
                },
                [&slider, factor](const Picture& p) {
                    return enhanced(p, slider.reference, factor, in_turn(1));
                });
    // Reduced unevenly in both directions, with alpha everywhere; and one that
    // fits as it is; for an ordinary screen and one at 125 % scaling.
    for (const double scale : {1.0, 1.25})
        for (const Picture& in : {noise_picture(1001, 650, 17), noise_picture(97, 61, 19)}) {
            for (const auto& [name, op, plain] : ops) {
                DisplayCopier copier({.scale = scale});
                const Picture made = op(in, &copier);
                EXPECT_EQ(made, plain(in)) << name << " " << in.width << " " << scale;
                hwy::SetSupportedTargetsForTest(HWY_SCALAR);
                const Picture expected = display_copy(made, {.scale = scale});
                hwy::SetSupportedTargetsForTest(GetParam());
                ASSERT_TRUE(copier.copy()) << name;
                EXPECT_EQ(*copier.copy(), expected) << name << " " << in.width << " " << scale;
            }
        }
}

// A mirror's display copy is the shown one mirrored, where the reduction's
// spans mirror each other: it must be the one made from the finished picture,
// and the command must leave that copy whichever way it made it.
TEST(PixelOps, MirroredDisplayCopiesAreThoseOfTheMirroredPicture) {
    const OneClickEffect& mirror = one_click_effect("flip_horizontal");
    struct Case {
        int width, height;
        double scale;
        bool follows;  // whether the spans mirror each other
    };
    // Even widths into even ones, odd into odd; an odd width into an even one
    // cannot mirror; pictures shown at their own size are their own copies.
    for (const Case& c :
         {Case{1200, 700, 1.0, true}, Case{1001, 900, 1.0, true}, Case{1001, 600, 1.0, false},
          Case{1200, 700, 1.25, true}, Case{700, 500, 1.0, false}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " at " << c.scale);
        const Picture in = noise_picture(c.width, c.height, 13);
        const DisplayFit fit{.scale = c.scale};
        const Picture expected = display_copy(make_picture(mirror, in, in_turn(1)), fit);
        const Size target = fit.size_for({in.width, in.height});
        if (target != Size{in.width, in.height}) {
            const AreaReduction plan =
                plan_area_reduction(in.width, in.height, target.width, target.height);
            ASSERT_EQ(mirror.commutes_with(plan), c.follows);
            if (c.follows) {
                EXPECT_EQ(make_picture(mirror, display_copy(in, fit)), expected);
            }
        }
        Display display;
        display.set_scale(c.scale);
        Callbacks ui;
        ui.display = &display;
        EditorState s;
        start_afresh(s, ui, in);
        apply_effect(s, ui, mirror);
        ASSERT_TRUE(display.copy_of(*s.working_picture));
        EXPECT_EQ(*display.copy_of(*s.working_picture), expected);
    }
}

// Large results reuse the memory of the last large picture let go; a picture
// still held must never be written over.
TEST(PixelOps, LargeResultsNeverShareMemoryWithALivePicture) {
    const Picture photo = noise_picture(2000, 1200, 5);  // 9.6 MB
    const Picture expected_gray = testing::effect_of("apply_grayscale", photo, in_turn(1));
    Picture mirror = testing::effect_of("flip_horizontal", photo);
    const Picture back = testing::effect_of("flip_horizontal", mirror);
    EXPECT_NE(back.data(), mirror.data());
    mirror = Picture{};  // its memory becomes the spare
    const Picture gray = testing::effect_of("apply_grayscale", photo);  // and is written here
    EXPECT_EQ(back, photo);
    EXPECT_EQ(gray, expected_gray);
}

// The contrast's mean is kept for the picture of the last call, through a drag
// of the slider; a new picture written into the memory of one let go must get
// its own.
TEST(PixelOps, ContrastUsesTheMeanOfThePictureItIsGiven) {
    const auto uniform = [](std::uint8_t level) {
        PixelBuffer buf(2000, 1200);  // large enough to reuse memory let go
        std::fill(buf.data(), buf.data() + buf.byte_size(), level);
        return std::move(buf).freeze();
    };
    Picture dark = uniform(40);
    const std::uint8_t* memory = dark.data();
    // Factor 0 leaves nothing but the mean.
    EXPECT_EQ(enhanced(dark, Reference::mean_gray, 0.0).pixel(7, 7), (Rgba{40, 40, 40, 40}));
    dark = Picture{};
    const Picture light = uniform(200);
    EXPECT_EQ(light.data(), memory) << "the new picture should take the memory let go";
    EXPECT_EQ(enhanced(light, Reference::mean_gray, 0.0).pixel(7, 7), (Rgba{200, 200, 200, 200}));
    DisplayCopier copier({});
    EXPECT_EQ(
        make_rows(light.width, light.height, &copier, tone_rows(light, Reference::mean_gray, 0.5))
            .pixel(0, 0),
        (Rgba{200, 200, 200, 200}));
}

}  // namespace
}  // namespace ostrelu
