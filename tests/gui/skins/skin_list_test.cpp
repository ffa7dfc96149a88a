// Skins: global.txt categories, finding a skin, the font cache, finding
// pictures in the skins folder with its messages, and drawable skins made
// from stored ones and turned back into them.
#include <gtest/gtest.h>

#include "document/archive/archive.h"
#include "document/archive/runtime_class.h"
#include "document/file/stored_skin.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_font_scope.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/messages/message_sink.h"
#include "tests/gui/skins/skin_files.h"

namespace kv {
namespace {

TEST(GlobalTxt, LinesMakeAndSetCategories) {
    // A fixed list in place of the machine's own fonts, so the expected faces do not depend on
    // what is installed.
    const std::vector<std::string> installed = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"};
    struct Case {
        const char* text;
        std::vector<SkinFontInfo> want;
    };
    // A new category starts as Arial, 12, 0x7070FF, and later lines change the last one made.
    // Names are lowered in case, but keywords must match exactly. A family list takes the first
    // installed name, whatever its case, in the installed spelling; with no match the face stays.
    // Blanks, commas and carriage returns separate words outside quotes, a ';' ends the line, and
    // a repeated category is added again instead of being merged.
    const std::vector<Case> cases = {
        {"FONT_CATEGORY Control_Label", {{"control_label", "Arial", 12, 0x7070FF}}},
        {"font-size 20\nFONT_CATEGORY a", {{"a", "Arial", 12, 0x7070FF}}},  // nothing before a category
        {"FONT_CATEGORY a\nfont-color #0000FF", {{"a", "Arial", 12, 0x0000FF}}},
        {"FONT_CATEGORY a\nfont-color 255", {{"a", "Arial", 12, 255}}},
        {"FONT_CATEGORY a\nfont-size 14 ; and then more words", {{"a", "Arial", 14, 0x7070FF}}},
        {"FONT_CATEGORY a\nfont-size", {{"a", "Arial", 12, 0x7070FF}}},
        {"FONT_CATEGORY a\n;font-size 30", {{"a", "Arial", 12, 0x7070FF}}},
        {"FONT_CATEGORY a\nfont-family \"Courier New\", \"dejavu sans mono\", Arial",
         {{"a", "DejaVu Sans Mono", 12, 0x7070FF}}},
        {"FONT_CATEGORY a\nfont-family cursive", {{"a", "Arial", 12, 0x7070FF}}},
        {"FONT_CATEGORY a\nfont-family 'DejaVu Serif'", {{"a", "DejaVu Serif", 12, 0x7070FF}}},
        {"FONT_CATEGORY \"two words, and a comma\"", {{"two words, and a comma", "Arial", 12, 0x7070FF}}},
        {"  FONT_CATEGORY,,a\r\n\tfont-size\t9\r\n", {{"a", "Arial", 9, 0x7070FF}}},
        {"FONT_CATEGORY a\nfont-size 8\nFONT_CATEGORY a\nfont-size 9",
         {{"a", "Arial", 8, 0x7070FF}, {"a", "Arial", 9, 0x7070FF}}},
        {"font_category a\nFONT-SIZE 9", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadGlobalTxt(c.text, installed), c.want) << c.text;
}

TEST(GlobalTxt, AFamilyIsMatchedAmongTheInstalledOnes) {
    // The test fonts are DejaVu's only.
    const auto installed = platform::Font::InstalledFamilies();
    // No comma between the two names here: quotes alone are enough to separate them. The first is
    // not installed, so the second is taken.
    const auto got = ReadGlobalTxt("FONT_CATEGORY a\nfont-family \"Courier New\" \"DejaVu Serif\"", installed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_face, "DejaVu Serif");
}

class SkinFolder : public ::testing::Test {
protected:
    // Names the folder without making it; the writing helpers create what they need, so a test
    // that writes nothing runs with no skins folder on disk.
    std::string Skins() const { return m_dir.Path() + "skins/"; }
    void Picture(const std::string& relative, uint32_t colour = 0x336699) {
        // One flat colour, so a single pixel tells which of several files was loaded.
        test::WriteBmp(Skins() + relative, test::MakeRgb(4, 4, [=](int, int) { return colour; }));
    }

    test::TempFolder m_dir;
    platform::MessageRecorder m_messages;
};

TEST_F(SkinFolder, FindSkinIgnoresCaseThenTakesTheLastDefaultThenTheFirst) {
    SkinList list(Skins());
    EXPECT_EQ(list.FindSkin("x")->GetName(), "default");  // an empty list: the folder's own
    EXPECT_EQ(list.GetSkinCount(), 0);
    SkinInfo* blue = list.AddSkin("blue");
    EXPECT_EQ(list.FindSkin("BLUE"), blue);
    // There is no "default" in the list yet, so the first skin answers.
    EXPECT_EQ(list.FindSkin("red"), blue);
    SkinInfo* upper = list.AddSkin("Default");
    // "Default" and "default" count as the same name, and a refused add returns null and leaves
    // the list as it was.
    EXPECT_EQ(list.AddSkin("default"), nullptr);  // the name is taken
    EXPECT_EQ(list.FindSkin("red"), upper);
    // An index past the end falls back in GetSkin the way an unknown name does, while GetSkinAt
    // answers strictly with null.
    EXPECT_EQ(list.GetSkin(7), upper);
    EXPECT_EQ(list.GetSkinAt(7), nullptr);
    EXPECT_EQ(list.GetSkinIndex(upper), 1);
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(SkinFolder, TheLastDefaultWinsAmongStoredSkins) {
    SkinList list(Skins());
    auto make = [](const char* name) {
        auto s = std::make_shared<stored_skin>();
        s->m_name = name;
        return std::shared_ptr<const stored_skin>(s);
    };
    // "default" repeats "Default" (case ignored) and is dropped.
    list.AddStoredSkins({make("blue"), make("Default"), make("green"), make("default")});
    // Of the four skins the last is dropped as a repeat, so the indexes are blue 0, Default 1,
    // green 2.
    ASSERT_EQ(list.GetSkinCount(), 3);
    // Falling back to the first skin would give blue at index 0, so this shows that the default is
    // preferred.
    EXPECT_EQ(list.FindSkin("nothing"), list.GetSkinAt(1));
}

TEST_F(SkinFolder, TheFontCacheHoldsElevenAndAHitMovesNothing) {
    SkinList list;
    std::vector<std::shared_ptr<const FontCache>> held;
    // Sizes 8 to 18 make eleven different fonts, which fills the cache. Holding them keeps a
    // dropped font alive for the checks below.
    for (int size = 8; size < 19; ++size) held.push_back(list.GetFont(SkinFontInfo{"c", "DejaVu Sans", size, 0}));
    ASSERT_EQ(list.CachedFonts().size(), 11u);
    EXPECT_EQ(list.FontsCreated(), 11);
    // A hit: same font, nothing made, order unchanged.
    const auto order = list.CachedFonts();
    // Face and size decide a hit; the category name and the colour differ here and play no part.
    EXPECT_EQ(list.GetFont(SkinFontInfo{"other", "DejaVu Sans", 8, 0xFF}), held[0]);
    EXPECT_EQ(list.FontsCreated(), 11);
    EXPECT_EQ(list.CachedFonts(), order);
    // The twelfth drops the oldest (size 8), which its holder keeps.
    list.GetFont(SkinFontInfo{"c", "DejaVu Serif", 8, 0});
    const auto after = list.CachedFonts();
    ASSERT_EQ(after.size(), 11u);
    // New fonts enter at the front and old ones leave at the back, where size 9 is now the oldest.
    EXPECT_EQ(after.front()->Face(), "DejaVu Serif");
    EXPECT_EQ(after.back()->Size(), 9);
    EXPECT_EQ(held[0]->Font().GetTextExtent("M").cx, held[0]->Font().GetTextExtent("M").cx);
    // Faces compare with case.
    list.GetFont(SkinFontInfo{"c", "dejavu sans", 9, 0});
    EXPECT_EQ(list.FontsCreated(), 13);
}

TEST_F(SkinFolder, GlobalTxtOfTheSkinElseOfDefault) {
    test::WriteSkinText(Skins() + "blue/global.txt", "FONT_CATEGORY tabbox\nfont-size 20\n");
    test::WriteSkinText(Skins() + "default/global.txt", "FONT_CATEGORY tabbox\nfont-size 15\n");
    SkinList list(Skins());
    EXPECT_EQ(list.AddSkin("blue")->GetFontInfo("tabbox").m_size, 20);
    // Red has no file of its own, so default's is read, although no skin "default" was added to
    // the list.
    EXPECT_EQ(list.AddSkin("red")->GetFontInfo("tabbox").m_size, 15);
    // Categories compare with case; a miss is the default category.
    const SkinFontInfo& miss = list.FindSkin("red")->GetFontInfo("TabBox");
    EXPECT_EQ(miss, SkinFontInfo::Default());
    EXPECT_EQ(miss.m_face, "System");
    EXPECT_EQ(miss.m_colour, 0xFFFFFFu);
}

TEST_F(SkinFolder, GetImageLooksInTheSkinThenDefaultThenSaysWhichFileIsMissing) {
    // Three colours, so the loaded pixel tells the folder: knob_sm exists in both, button_sm just
    // in default.
    Picture("blue/knob_sm.bmp", 0x0000FF);
    Picture("default/knob_sm.bmp", 0x00FF00);
    Picture("default/button_sm.bmp", 0xFF0000);
    SkinList list(Skins());
    SkinInfo* blue = list.AddSkin("blue");
    const auto knob = blue->GetImage("knob_sm", 0);
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->ImageColours()[0] & 0xFFFFFF, 0x0000FFu);
    // The same object, not merely an equal picture.
    EXPECT_EQ(blue->GetImage("knob_sm", 0), knob);  // the cache answers
    // The extension may be given; the lookup does not add a second one.
    const auto button = blue->GetImage("button_sm.bmp", 0);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->ImageColours()[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(blue->GetImage("drop_down", 0), nullptr);
    // A failed lookup is remembered too, so asking again stays quiet and the list of texts below
    // has one entry. It names the default folder, the last place looked.
    EXPECT_EQ(blue->GetImage("drop_down", 0), nullptr);
    EXPECT_EQ(m_messages.Texts(),
              std::vector<std::string>{"Error Loading Image.  Check this file exists: " + Skins() + "default/drop_down.bmp"});
    // Backslashes separate folders; a leading '/' is a full path.
    Picture("blue/sub/x.bmp", 0x010203);
    EXPECT_TRUE(blue->GetImage("sub\\x", 0));
    EXPECT_TRUE(blue->GetImage(Skins() + "blue/sub/x.bmp", 0));
}

TEST_F(SkinFolder, ATintCoveragePictureAndTheOrdinaryOneOfTheSameNameStayApart) {
    Picture("default/bar.bmp", 0x808080);
    SkinList list(Skins());
    SkinInfo* skin = list.AddSkin("default");
    // The number is part of the cache key. Without it the second request would get the coverage
    // form, which has no colours to draw.
    const auto tint = skin->GetImage("bar", 2);
    const auto plain = skin->GetImage("bar", 0);
    ASSERT_TRUE(tint && plain);
    EXPECT_EQ(tint->GetForm(), CSkinBitmap::Form::Coverage);
    EXPECT_EQ(plain->GetForm(), CSkinBitmap::Form::Image);
    // Asked again once both are loaded, so neither may have replaced the other.
    EXPECT_EQ(skin->GetImage("bar", 2), tint);
    EXPECT_EQ(skin->GetImage("bar", 0), plain);
}

TEST_F(SkinFolder, WithoutASkinsFolderThereAreNoPicturesAndTheDefaultCategory) {
    // Made without a folder, the list has nowhere to look. FindSkin still returns a usable skin,
    // and a missing picture gives null without the message that a list with a folder raises.
    SkinList list;
    SkinInfo* skin = list.FindSkin("default");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetImage("background", 0), nullptr);
    EXPECT_EQ(skin->GetFontInfo("tabbox"), SkinFontInfo::Default());
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(SkinFolder, SkinFontScopeSelectsTheCategoryAndRestoresTheCanvas) {
    test::WriteSkinText(Skins() + "default/global.txt",
                    "FONT_CATEGORY tabbox\nfont-family \"DejaVu Serif\"\nfont-size 17\nfont-color #0000FF\n");
    SkinList list(Skins());
    SkinInfo* skin = list.AddSkin("default");
    platform::Canvas dc(50, 20);
    // Colour and mode are set to values the scope will change, so that a missing restore would
    // show.
    dc.SetTextColor(0x00FF00);
    dc.SetBkMode(platform::OPAQUE);
    SkinFontScope scope(skin, dc, "tabbox", platform::TA_CENTER);
    EXPECT_EQ(dc.CurrentFont()->Family(), "DejaVu Serif");
    EXPECT_EQ(dc.CurrentFont()->PixelSize(), 17);
    EXPECT_EQ(dc.GetTextColor(), platform::Rgb(255, 0, 0));  // "#0000FF" is red
    EXPECT_EQ(dc.GetBkMode(), platform::TRANSPARENT);
    EXPECT_EQ(dc.GetTextAlign(), platform::TA_CENTER);
    // Restored by hand while the scope still exists, so the canvas can be checked within the test.
    // No font was selected before, hence the null below.
    scope.Restore();
    EXPECT_EQ(dc.CurrentFont(), nullptr);
    EXPECT_EQ(dc.GetTextColor(), 0x00FF00u);
    EXPECT_EQ(dc.GetBkMode(), platform::OPAQUE);
    EXPECT_EQ(dc.GetTextAlign(), platform::TA_LEFT);
}

// ---- stored skins ---------------------------------------------------------------

std::shared_ptr<stored_picture> StoredPicture(const char* name, int w, int h, bool had_pixels,
                                              std::vector<uint32_t> words) {
    // Builds a stored picture with film strip values that differ from what loading a file would
    // give, so the tests can tell kept values from recomputed ones. The words must number w x h.
    auto p = std::make_shared<stored_picture>();
    p->m_name = name;
    p->m_width = w;
    p->m_height = h;
    p->m_had_pixels = had_pixels;
    p->m_pixels = std::move(words);
    p->m_segment_count = 4;
    p->m_response = 3;
    p->m_handle_end = 60;
    p->m_handle_start = 2;
    p->m_handle_rect = Rect{1, 2, 3, 4};
    p->m_frame_width = w;
    p->m_frame_height = 1;
    // Frames are one pixel high and stacked downwards: a height of 3 gives last index 2, and the
    // empty picture gives -1.
    p->m_last_frame = h - 1;
    p->m_kind = 1;
    return p;
}

// Every call makes new objects, so a test can compare against an untouched copy. The pictures
// stand in the order knob, mask, background, which later tests index by number.
std::vector<std::shared_ptr<const stored_skin>> StoredSkins() {
    auto skin = std::make_shared<stored_skin>();
    skin->m_name = "default";
    // Half transparent red, then an opaque green and a transparent pixel.
    skin->m_pictures.push_back(StoredPicture("knob", 1, 3, true,
                                             {SkinPixelWord(0xFF0000, 128), SkinPixelWord(0x00FF00, 0),
                                              SkinPixelWord(0x123456, 255)}));
    // Without the flag the words are plain colours, and the low byte 0x80 of the first is to be
    // ignored.
    skin->m_pictures.push_back(StoredPicture("mask", 2, 1, false, {0x0000FF00u | 0x80, 0x00FF0000u}));
    // No size and no words: this picture has to come from the skins folder when it is asked for.
    skin->m_pictures.push_back(StoredPicture("background", 0, 0, false, {}));
    skin->m_font_categories.push_back({"tabbox", "DejaVu Sans Mono", 11, 0x00FF00});
    return {skin};
}

TEST_F(SkinFolder, StoredSkinsBecomeDrawableInTheirForms) {
    // Lies directly in the skins folder, not in default/, as the path is built from a skin name
    // that is still empty when the file is read.
    test::WriteSkinText(Skins() + "global.txt", "FONT_CATEGORY tabbox\nfont-size 30\nFONT_CATEGORY plug\n");
    SkinList list(Skins());
    list.AddStoredSkins(StoredSkins());
    SkinInfo* skin = list.FindSkin("default");
    ASSERT_EQ(list.GetSkinCount(), 1);

    const auto knob = skin->GetImage("knob", 0);
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->GetForm(), CSkinBitmap::Form::Pixels);
    EXPECT_EQ(knob->m_response, 3);
    EXPECT_EQ(knob->m_last_frame, 2);
    platform::Canvas dc(1, 3);
    dc.FillSolidRect(platform::Rect{0, 0, 1, 3}, platform::Rgb(0, 0, 255));
    knob->DrawPart(dc, 0, 0, 1, 3, 0, 0);
    // Red was stored as 255 x 128 / 256 = 127, and the blue ground adds 255 x 128 / 256 = 127.
    EXPECT_EQ(dc.Target().GetPixel(0, 0) & 0xFFFFFF, (127u << 16) | 127u);
    EXPECT_EQ(dc.Target().GetPixel(0, 1) & 0xFFFFFF, 0x00FF00u);
    // Transparency 255 leaves the blue ground untouched, whatever colour the word was made from.
    EXPECT_EQ(dc.Target().GetPixel(0, 2) & 0xFFFFFF, 0x0000FFu);

    // Words read back from an image: opaque everywhere, also where the
    // transparency byte says otherwise.
    const auto mask = skin->GetImage("mask", 0);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetForm(), CSkinBitmap::Form::Image);
    platform::Canvas dc2(2, 1);
    mask->DrawPart(dc2, 0, 0, 2, 1, 0, 0);
    EXPECT_EQ(dc2.Target().GetPixel(0, 0) & 0xFFFFFF, 0xFF0000u);  // red in bits 8..15
    EXPECT_EQ(dc2.Target().GetPixel(1, 0) & 0xFFFFFF, 0x00FF00u);

    // The skin's own global.txt categories (read for its empty name) come
    // first, the document's after them.
    ASSERT_EQ(skin->FontCategories().size(), 3u);
    // The first category of a name wins, so the file's 30 hides the 11 that the document stored.
    EXPECT_EQ(skin->GetFontInfo("tabbox").m_size, 30);
    EXPECT_EQ(skin->FontCategories()[2].m_face, "DejaVu Sans Mono");
}

TEST_F(SkinFolder, AStoredPictureWithoutPixelsLoadsFromTheSkinsFolderKeepingItsFilmStrip) {
    Picture("default/background.bmp", 0x445566);
    // Differs from the stored strip on purpose: a frame height of 2 or another response below
    // would mean that this file had overridden the document.
    test::WriteSkinText(Skins() + "default/background.txt", "frame_size 2 2\nmouse_response click\n");
    SkinList list(Skins());
    list.AddStoredSkins(StoredSkins());
    const auto background = list.FindSkin("default")->GetImage("background", 0);
    ASSERT_TRUE(background);
    // The size comes from the file, since the stored picture has 0 x 0; the strip fields are kept
    // from the document.
    EXPECT_EQ(background->Width(), 4);
    EXPECT_EQ(background->m_response, 3);  // as stored
    EXPECT_EQ(background->m_frame_height, 1);
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(SkinFolder, AStoredPictureWithoutPixelsOrFileSaysSoOnce) {
    // The folder is there but the picture is not, so the lookup goes all the way to the file and
    // fails there.
    std::filesystem::create_directories(Skins() + "default");
    SkinList list(Skins());
    list.AddStoredSkins(StoredSkins());
    SkinInfo* skin = list.FindSkin("default");
    EXPECT_EQ(skin->GetImage("background", 0), nullptr);
    // The failure is remembered for stored pictures as well, so the message below appears once for
    // two requests.
    EXPECT_EQ(skin->GetImage("background", 0), nullptr);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{"Error Loading Image.  Check this file exists: " + Skins() +
                                                            "default/background.bmp"});
}

TEST_F(SkinFolder, ADrawableSkinWrittenAsAStoredSkinReadsBackEqual) {
    Picture("default/plain.bmp", 0x102030);
    test::WriteBmp(Skins() + "default/tint.bmp", test::MakeRgb(2, 1, [](int x, int) { return x ? 0xFFFFFFu : 0x303030u; }));
    SkinList list(Skins());
    list.AddStoredSkins(StoredSkins());
    SkinInfo* skin = list.FindSkin("default");
    // Loading adds these two pictures to the skin, after the three stored ones, at indexes 3 and
    // 4. Without the requests ToStored would not know them.
    ASSERT_TRUE(skin->GetImage("plain", 0));
    ASSERT_TRUE(skin->GetImage("tint", 2));
    const stored_skin stored = skin->ToStored();
    ASSERT_EQ(stored.m_pictures.size(), 5u);
    // Pixel form with flag 1; image form as colour words with flag 0;
    // tint coverage as grey words with flag 0.
    EXPECT_TRUE(stored.m_pictures[0]->m_had_pixels);
    // Pixel form goes out with its premultiplied words unchanged, so the whole picture equals its
    // source, film strip fields included.
    EXPECT_EQ(*stored.m_pictures[0], *StoredSkins()[0]->m_pictures[0]);
    EXPECT_FALSE(stored.m_pictures[1]->m_had_pixels);
    // The 0x80 of the first word is gone: image form carries no transparency, and the low byte is
    // written as 0.
    EXPECT_EQ(stored.m_pictures[1]->m_pixels, (std::vector<uint32_t>{0x0000FF00u, 0x00FF0000u}));
    // 0x102030 with its bytes turned round: blue 0x30 on top, then green 0x20, red 0x10 and a zero
    // byte.
    EXPECT_EQ(stored.m_pictures[3]->m_pixels[0], 0x30201000u);
    EXPECT_FALSE(stored.m_pictures[4]->m_had_pixels);
    // Coverage 0x30 is written into all three colour bytes, so the average (r + g + b) / 3 gives
    // the same coverage when read again.
    EXPECT_EQ(stored.m_pictures[4]->m_pixels, (std::vector<uint32_t>{0x30303000u, 0xFFFFFF00u}));

    StoredSkinBlockWriter writer;
    Archive out;
    writer.Write(out, {stored});
    const std::vector<uint8_t> bytes = out.TakeBytes();
    ClassRegistry classes;
    // The reading archive makes objects by class, so the stored skin classes must be registered
    // before the block is read.
    RegisterStoredSkinClasses(classes);
    Archive in(bytes, classes);
    const std::vector<stored_skin> back = ReadStoredSkinBlock(in);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].m_name, "default");
    ASSERT_EQ(back[0].m_pictures.size(), stored.m_pictures.size());
    // Compared through the pointers, by content: reading makes new objects, so the pointers
    // themselves differ.
    for (size_t i = 0; i < back[0].m_pictures.size(); ++i)
        EXPECT_EQ(*back[0].m_pictures[i], *stored.m_pictures[i]) << i;
    EXPECT_EQ(back[0].m_font_categories, stored.m_font_categories);
}

TEST_F(SkinFolder, APictureTwoStoredSkinsShareIsOneDrawablePicture) {
    auto a = std::make_shared<stored_skin>();
    a->m_name = "a";
    a->m_pictures.push_back(StoredPicture("p", 1, 1, true, {0}));
    auto b = std::make_shared<stored_skin>();
    b->m_name = "b";
    // The very same stored picture, not an equal copy, as when two skins in a document refer to
    // one object.
    b->m_pictures.push_back(a->m_pictures[0]);
    SkinList list(Skins());
    list.AddStoredSkins({a, b});
    // Sharing survives the conversion: both skins return one object, so the pixels are held once.
    EXPECT_EQ(list.FindSkin("a")->GetImage("p", 0), list.FindSkin("b")->GetImage("p", 0));
}

}  // namespace
}  // namespace kv
