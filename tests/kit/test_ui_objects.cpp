// Class and object model, the resource provider, colours, images from
// resources, fonts and the clipboard.
#include <gtest/gtest.h>
#include <cstring>

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/mem_resource.h"

#include <string>
#include <vector>

namespace {

// ---- classes and objects ----

struct Counter {
    // This must stay the first member: the class methods below cast between GlxObject* and
    // Counter*, which works only while both share one address.
    GlxObject object;
    int value;
};
// Counts runs of the destroy method across the whole process, so a test sets it to zero just
// before the destroys it wants to count.
int g_destroyed = 0;
void counter_init(GlxObject* o) { reinterpret_cast<Counter*>(o)->value = 7; }
void counter_destroy(GlxObject*) { ++g_destroyed; }
// The source comes first and the destination second. The tag is copied here by hand along with the
// value, and the clone test checks both.
void counter_copy(GlxObject* s, GlxObject* d) {
    reinterpret_cast<Counter*>(d)->value = reinterpret_cast<Counter*>(s)->value;
    d->tag = s->tag;
}
// An override that runs the inherited method first and adds to it.
void doubled_init(GlxObject* o) {
    // The lookup starts from the object's own class. For a direct instance of sub the parent is
    // base, so this yields counter_init. The inherited method has to run first, because the
    // doubling below needs the 7 it stores.
    auto parent = glx_ClassMethod<GLX_M_INIT>(glx_ClassParent(o->cls));
    parent(o);
    reinterpret_cast<Counter*>(o)->value *= 2;
}

// Builds a two-level class chain at run time and checks it through one original and one clone. The
// subclass replaces only init, so its copy and destroy behaviour has to come from the base class.
TEST(KitClasses, SubclassInheritsAndOverrides) {
    GlxClass* base = glx_ClassCreateSubclass(glx_ObjectClass, sizeof(GlxClass));
    // Instances need room for the value behind the object header, since counter_init writes there.
    // The subclass takes over this size, as the instance_size check below shows.
    glx_ClassSetObjectSize(base, sizeof(Counter));
    glx_ClassSet<GLX_M_INIT, counter_init>(base);
    glx_ClassSet<GLX_M_DESTROY, counter_destroy>(base);
    glx_ClassSet<GLX_M_COPY_INIT, counter_copy>(base);
    glx_ClassSetName(base, "TEST_COUNTER");
    GlxClass* sub = glx_ClassCreateSubclass(base, base->class_size);
    glx_ClassSet<GLX_M_INIT, doubled_init>(sub);

    EXPECT_EQ(glx_ClassFind("TEST_COUNTER"), base);
    EXPECT_STREQ(glx_ClassName(base), "TEST_COUNTER");
    EXPECT_TRUE(glx_ClassIsA(sub, base));
    EXPECT_FALSE(glx_ClassIsA(base, sub));
    EXPECT_EQ(sub->instance_size, sizeof(Counter));
    // A smaller instance would have no room for the value that the inherited methods read and
    // write, so shrinking is refused with an exception.
    EXPECT_THROW(glx_ClassSetObjectSize(sub, sizeof(GlxObject)), GlxException);  // below the parent's

    Counter* a = reinterpret_cast<Counter*>(glx_ObjectCreate(sub));
    // counter_init stores 7 and doubled_init then doubles it to 14. A result of 7 would mean the
    // override did not run.
    EXPECT_EQ(a->value, 14);
    // 3 is neither the 7 of the base init nor the 14 of the override, so finding it in the clone
    // proves that the copy method set the value.
    a->value = 3;
    glx_ObjectSetTag(&a->object, glx_InternTag("A"));
    Counter* b = reinterpret_cast<Counter*>(glx_ObjectClone(&a->object));
    EXPECT_EQ(b->value, 3);
    EXPECT_EQ(glx_ObjectGetTag(&b->object), glx_InternTag("A"));
    EXPECT_TRUE(glx_ObjectIsA(&b->object, base));
    EXPECT_EQ(glx_ObjectClassOf(&b->object), sub);
    g_destroyed = 0;
    glx_ObjectDestroy(&a->object);
    glx_ObjectDestroy(&b->object);
    // Destroying null does nothing: the count stays at 2, one for the original and one for the
    // clone.
    glx_ObjectDestroy(nullptr);
    EXPECT_EQ(g_destroyed, 2);
}

// Only the box and the top button are put in the list. The inner button can be found only if the
// search goes down into the container's own items.
TEST(KitClasses, ListFindsByTagInNestedContainers) {
    glx_UiStart();
    GlxObjectList list{};
    GlxDialogItem* box = glx_ItemCreate(glx_ContainerClass, glx_InternTag("BOX"), nullptr);
    GlxDialogItem* inner = glx_ItemCreate(glx_ButtonClass, glx_InternTag("INNER"), nullptr);
    glx_ContainerAddItem(box, inner);
    GlxDialogItem* top = glx_ItemCreate(glx_ButtonClass, glx_InternTag("TOP"), nullptr);
    glx_ObjectListAppend(&list, &box->object);
    glx_ObjectListAppend(&list, &top->object);
    EXPECT_EQ(glx_ObjectListFindByTag(&list, glx_InternTag("TOP")), &top->object);
    EXPECT_EQ(glx_ObjectListFindByTag(&list, glx_InternTag("INNER")), &inner->object);
    EXPECT_EQ(glx_ObjectListFindByTag(&list, glx_InternTag("NONE")), nullptr);
    EXPECT_TRUE(glx_ObjectListRemove(&list, &top->object));
    EXPECT_EQ(list.count, 1u);
    // Removing an object from the list leaves it alive, so the test still has to destroy it.
    glx_ObjectDestroy(&top->object);
    glx_ObjectDestroy(&box->object);   // destroys its items too
    glx_ObjectListClear(&list);
}

// ---- the resource provider ----

TEST(KitResources, ProviderIsCheckedAndLoadFailsCleanly) {
    // The provider table is copied before it is damaged, so the one MemRes hands out stays intact
    // for the rest of the tests.
    GlxResourceProvider broken = *MemRes::provider();
    broken.child_id = nullptr;
    EXPECT_THROW(glx_SetResourceProvider(&broken), GlxException);
    // Starts again from a whole table, so that the version number alone is the reason for the
    // second refusal.
    broken = *MemRes::provider();
    broken.version = 2;
    EXPECT_THROW(glx_SetResourceProvider(&broken), GlxException);

    MemRes res;
    GlxResId root = res.file("t.vr");
    GlxResId d = res.dict(root, "ODD");
    res.tag(d, "Class", "NoSuchClass");
    res.integer(root, "NUMBER", 5);
    // Opening by name gives back the id under which the file was built, while an unknown name
    // gives 0 and no exception.
    EXPECT_EQ(glx_ResOpenFile("t.vr"), root);
    EXPECT_EQ(glx_ResOpenFile("missing.vr"), 0u);
    EXPECT_EQ(glx_ResInteger(root, "NUMBER", 0), 5);
    EXPECT_EQ(glx_ResInteger(root, "ODD", -1), -1);   // a dictionary is not an integer
    // Written as try and catch because the class of the exception matters here: a missing name
    // must be reported as a non-existent resource, not just as any failure.
    try {
        glx_ObjectLoadNamed(root, "ABSENT");
        FAIL() << "no exception";
    } catch (const GlxException& e) {
        EXPECT_TRUE(glx_ExceptionIsA(e, &glx_ExNonExistentResource));
    }
    EXPECT_THROW(glx_ObjectLoadNamed(root, "ODD"), GlxException);      // unknown class
    EXPECT_THROW(glx_ObjectLoadNamed(root, "NUMBER"), GlxException);   // not a dictionary
}

// The loaders' memo of a dictionary's children answers every name as the
// provider does, asks the provider nothing while it stands, and stands
// aside for dictionaries it cannot answer for.
namespace {
int g_child_id_calls = 0;
// Passes the question on unchanged, so the answers are those of the plain provider and only the
// number of lookups is recorded.
GlxResId counting_child_id(GlxResId d, GlxTag t) {
    ++g_child_id_calls;
    return MemRes::provider()->child_id(d, t);
}
}  // namespace

// Each dictionary is asked the same names twice, first without a memo and then under one. The
// answers must match, and the call counter tells whether the memo or the provider gave them.
TEST(KitResources, MemoAnswersAsTheProvider) {
    MemRes res;
    GlxResourceProvider counting = *MemRes::provider();
    counting.child_id = counting_child_id;
    // The earlier provider is put back at the end so that later tests do not run through the
    // counter. The checks in between are all EXPECT, so a failed one still reaches that line.
    const GlxResourceProvider* saved = glx_SetResourceProvider(&counting);
    GlxResId root = res.file("memo.vr");
    GlxResId small = res.dict(root, "SMALL");
    res.tag(small, "Class", "vlabel");
    res.string(small, "Title", "Width:");
    res.integer(small, "Value", 3);
    GlxResId twice = res.dict(root, "TWICE");   // a damaged file: one tag twice
    res.integer(twice, "Value", 1);
    res.integer(twice, "Value", 2);
    GlxResId many = res.dict(root, "MANY");
    // The loop includes its upper bound, so it adds GLX_RES_MEMO_MAX + 1 children, one more than
    // the limit.
    for (int i = 0; i <= GLX_RES_MEMO_MAX; ++i) res.integer(many, ("K" + std::to_string(i)).c_str(), i);
    // Despite the variable's name this is the id of an empty dictionary. It counts as memoised:
    // knowing that there are no children is enough to answer every name.
    GlxResId number = res.dict(root, "EMPTY");
    // Each case has some names it lacks, so a memo must also answer for missing children without
    // going back to the provider.
    const char* names[] = {"Class", "Title", "Value", "Text", "K0", "K24", "", "class"};
    struct Case {
        const char* what;
        GlxResId dict;
        // True where the memo must answer without a single provider call, false where at least one
        // call has to get through.
        bool memoised;
    } cases[] = {
        {"small dictionary", small, true},
        {"tag twice", twice, false},
        {"more children than the memo holds", many, false},
        {"empty dictionary", number, true},
        {"not a dictionary", glx_ResChild(small, "Value"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GlxResId> plain;
        // Collected before any memo exists, so these are the provider's own answers.
        for (const char* n : names) plain.push_back(glx_ResChild(c.dict, n));
        // The memo works through its lifetime: it stands from here to the end of the loop body,
        // and the nested one ends before it. In the first case both cover the same dictionary.
        GlxResMemo memo(c.dict);
        GlxResMemo inner(small);   // nested: the outer one still answers for its own
        // Set to zero only after both memos are built, so whatever they ask the provider while
        // being set up is not counted.
        g_child_id_calls = 0;
        for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(glx_ResChild(c.dict, names[i]), plain[i]) << names[i];
        // For the cases without a memo only the presence of calls is checked, not how many there
        // were.
        EXPECT_EQ(g_child_id_calls == 0, c.memoised);
    }
    // Ended, a memo answers nothing: the provider is asked again.
    g_child_id_calls = 0;
    EXPECT_EQ(glx_ResInteger(small, "Value", 0), 3);
    // One lookup costs exactly one provider call again, which shows that no memo from the loop is
    // still standing.
    EXPECT_EQ(g_child_id_calls, 1);
    glx_SetResourceProvider(saved);
}

// Three kinds of bad dialog: nesting too deep, a size out of range and a wrong class in the item
// list. The size is corrected and the load goes on; the other two stop the load with an exception.
TEST(KitResources, DamagedDialogsAreRefusedOrBounded) {
    glx_UiStart();
    MemRes res;
    GlxResId root = res.file("deep.vr");
    // Containers nested 40 deep: refused with "Limit", nothing leaks.
    GlxResId d = res.dict(root, "DEEP");
    res.tag(d, "Class", "vdialog");
    GlxResId at = d;
    // Each pass gives the current dictionary an Items child with one container in it, then moves
    // into that container. BOX0 therefore sits in the dialog itself and BOX39 is the innermost.
    for (int i = 0; i < 40; ++i) {
        GlxResId box = res.dict(res.dict(at, "Items"), ("BOX" + std::to_string(i)).c_str());
        res.tag(box, "Class", "vcontainer");
        at = box;
    }
    try {
        glx_ObjectLoadNamed(root, "DEEP");
        FAIL() << "no exception";
    } catch (const GlxException& e) {
        EXPECT_TRUE(glx_ExceptionIsA(e, &glx_ExLimit));
    }
    // A window rectangle far beyond any screen is cut.
    GlxResId big = res.dict(root, "BIG");
    res.tag(big, "Class", "vdialog");
    res.rect(big, 0, 0, 32767, 32767);
    GlxObject* o = glx_ObjectLoadNamed(root, "BIG");
    EXPECT_EQ(reinterpret_cast<GlxWindow*>(o)->rect.w, GLX_WINDOW_MAX_SIZE);
    glx_ObjectDestroy(o);
    // An item that is not an item inside a dialog's list is refused.
    GlxResId odd = res.dict(root, "ODD");
    res.tag(odd, "Class", "vdialog");
    GlxResId img = res.dict(res.dict(odd, "Items"), "PIC");
    res.tag(img, "Class", "vimage");
    EXPECT_THROW(glx_ObjectLoadNamed(root, "ODD"), GlxException);
}

// Unlike glx_ObjectLoadNamed, which throws, glx_ImageLoad reports a damaged or missing image by
// returning null.
TEST(KitResources, ImagesLoadFromPixelsAndRejectDamage) {
    glx_UiStart();
    MemRes res;
    GlxResId root = res.file("img.vr");
    GlxResId im = res.dict(root, "SMALL");
    res.tag(im, "Class", "Image");
    res.integer(im, "Width", 2);
    res.integer(im, "Height", 2);
    res.integer(im, "Depth", 8);
    // The position in this list is the pixel value: 0 is white and 1 is red.
    res.ints(im, "Colors", {0xffffff, 0xff0000});
    // The length is given because the bytes contain zeros, which would end a C string. At depth 8
    // a pixel is one byte, so the first two bytes are the bottom row, red then white, and the last
    // two the top row, white then red.
    res.opaque(im, "Pixels", std::string("\x01\x00\x00\x01", 4));   // bottom row first
    GlxResId bad = res.dict(root, "SHORT");
    res.tag(bad, "Class", "Image");
    res.integer(bad, "Width", 100);
    res.integer(bad, "Height", 100);
    res.integer(bad, "Depth", 24);
    // 100 by 100 pixels at three bytes each need 30000 bytes, and only 10 are supplied.
    res.opaque(bad, "Pixels", std::string(10, '\0'));
    GlxResId huge = res.dict(root, "HUGE");
    res.tag(huge, "Class", "Image");
    // Both sides are 2 to the 20th, which makes 2 to the 40th pixels, more than a 32-bit size can
    // hold.
    res.integer(huge, "Width", 1 << 20);
    res.integer(huge, "Height", 1 << 20);
    GlxResId png = res.dict(root, "PNG");
    res.tag(png, "Class", "Image");
    // This entry gives no width, height or pixels, only bytes to be decoded as a picture file, and
    // these are not one.
    res.opaque(png, "Data", "not a picture");

    GlxImage* img = glx_ImageLoad(root, glx_InternTag("SMALL"));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->depth, 8);
    EXPECT_EQ(glx_ImageGetPixel(img, 0, 0), 1u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 0, 0), 0xff0000u);
    EXPECT_EQ(glx_ImagePixelRGB(img, 1, 0), 0xffffffu);
    EXPECT_EQ(glx_ImagePixelRGB(img, 1, 1), 0xff0000u);
    glx_ImageDestroy(img);
    EXPECT_EQ(glx_ImageLoad(root, glx_InternTag("SHORT")), nullptr);
    EXPECT_EQ(glx_ImageLoad(root, glx_InternTag("HUGE")), nullptr);
    EXPECT_EQ(glx_ImageLoad(root, glx_InternTag("PNG")), nullptr);
    EXPECT_EQ(glx_ImageLoad(root, glx_InternTag("MISSING")), nullptr);
}

// A cursor comes either from a named shape or from a child image with a hot spot. glx_CursorLoad
// takes the cursor's own dictionary, not a parent and a name.
TEST(KitResources, CursorsFromShapesAndImages) {
    glx_UiStart();
    MemRes res;
    GlxResId root = res.file("cursors.vr");
    GlxResId cross = res.dict(root, "crosshair");
    res.tag(cross, "Shape", "cross");
    GlxResId odd = res.dict(root, "odd");
    res.tag(odd, "Shape", "spiral");
    GlxResId pic = res.dict(root, "hand");
    GlxResId im = res.dict(pic, "Image");
    res.tag(im, "Class", "vimage");
    res.integer(im, "Width", 2);
    res.integer(im, "Height", 2);
    res.integer(im, "Depth", 24);
    // Two by two pixels at depth 24 take 2 * 2 * 3 = 12 bytes, so the image itself is complete and
    // only the hot spot is out of range.
    res.opaque(im, "Pixels", std::string(12, '\0'));
    res.integer(pic, "HotX", 50);   // outside: clamped
    GlxCursor* c = glx_CursorLoad(cross);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(glx_CursorShape(c), GLX_CURSOR_CROSS);
    glx_CursorDestroy(c);
    // An unknown shape name gives null and is not replaced by a default shape.
    EXPECT_EQ(glx_CursorLoad(odd), nullptr);
    c = glx_CursorLoad(pic);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(glx_CursorShape(c), GLX_CURSOR_CUSTOM);
    glx_CursorDestroy(c);
    EXPECT_EQ(glx_CursorLoad(root), nullptr);   // neither a shape nor an image
}

TEST(KitImages, PngRoundTripKeepsRowsAndColours) {
    glx_UiStart();
    GlxImage* img = glx_ImageCreate(3, 2, 24);
    glx_ImageFill(img, 0x102030);
    glx_ImageSetPixel(img, 0, 0, 0x010203);   // bottom-left
    // The environment variable, when set, takes precedence over the directory compiled into the
    // test.
    std::string path = std::string(getenv("KV_BUILD_DIR") ? getenv("KV_BUILD_DIR") : KV_KITUI_BUILD) + "/roundtrip.png";
    ASSERT_EQ(glx_ImageSaveFile(img, path.c_str()), 0);
    GlxImage* back = glx_ImageLoadFile(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 3);
    // A PNG stores its top row first while the kit counts from the bottom, so saving and loading
    // must both turn the rows round. If only one did, this colour would turn up at (0, 1).
    EXPECT_EQ(glx_ImagePixelRGB(back, 0, 0), 0x010203u);
    EXPECT_EQ(glx_ImagePixelRGB(back, 0, 1), 0x102030u);
    EXPECT_EQ(glx_ImageCompareFile(img, path.c_str(), 0), 0);
    EXPECT_EQ(glx_ImageFromBytes("junk", 4), nullptr);
    EXPECT_EQ(glx_ImageLoadFile("/nonexistent/x.png"), nullptr);
    // Widths of 0 and of 40000 are both refused with null, so callers have to check the result.
    EXPECT_EQ(glx_ImageCreateColors(0, 5, 2), nullptr);
    EXPECT_EQ(glx_ImageCreateColors(40000, 5, 2), nullptr);
    glx_ImageDestroy(back);
    glx_ImageDestroy(img);
}

// Whole rows in and out agree with the pixel calls at every depth: values
// masked and clamped to the colour table as a pixel's are, rows counted
// from the bottom, a count past the width ignored on writing and read as
// zeros, a row outside the image left alone and read as zeros.
TEST(KitImages, RowsAgreeWithPixels) {
    glx_UiStart();
    struct Case { int colors; };
    for (Case c : {Case{2}, Case{16}, Case{256}, Case{1 << 24}}) {
        const int w = 7, h = 4;
        // Two images of the same shape get the same values, one through whole rows and the other
        // pixel by pixel. The pixel calls serve as the reference.
        GlxImage* rows = glx_ImageCreateColors(w, h, c.colors);
        GlxImage* pixels = glx_ImageCreateColors(w, h, c.colors);
        ASSERT_TRUE(rows && pixels);
        // Reset for every colour count, so each image gets the same repeatable series of values.
        // The arithmetic is unsigned and may wrap.
        uint32_t seed = 12345;
        // Runs from one row below the image to one row above it, to cover both rows that must be
        // left alone.
        for (int y = -1; y <= h; y++) {
            // Ten values for a width of seven: the last three lie past the right edge.
            std::vector<uint32_t> v(w + 3);
            // The values use the full 32 bits, more than a pixel holds at these colour counts, so
            // masking and clamping are put to work.
            for (uint32_t& x : v) x = (seed = seed * 1103515245u + 12345u);
            glx_ImageSetRow(rows, y, v.data(), int(v.size()));
            for (int x = 0; x < int(v.size()); x++) glx_ImageSetPixel(pixels, x, y, v[size_t(x)]);
        }
        for (int y = -1; y <= h; y++) {
            // Filled with a marker first, so that an entry glx_ImageGetRow leaves untouched shows
            // up as a mismatch instead of passing for a zero.
            std::vector<uint32_t> got(w + 3, 0xdeadbeefu);
            glx_ImageGetRow(rows, y, got.data(), int(got.size()));
            for (int x = 0; x < int(got.size()); x++) {
                // This compares row reading after row writing with the pixel calls. The next check
                // reads both images by pixel, so it tests the writing alone and helps to tell
                // which side has failed.
                EXPECT_EQ(got[size_t(x)], glx_ImageGetPixel(pixels, x, y)) << c.colors << " " << x << "," << y;
                EXPECT_EQ(glx_ImageGetPixel(rows, x, y), glx_ImageGetPixel(pixels, x, y)) << c.colors;
            }
        }
        glx_ImageDestroy(rows);
        glx_ImageDestroy(pixels);
    }
}

namespace {
// The CRC-32 that PNG uses, worked out bit by bit. The subtraction turns the low bit into a mask
// of all ones or all zeros, so the polynomial is applied only when that bit is set. For the four
// letters IEND it gives 0xAE426082, the bytes written out by hand in a case below.
uint32_t png_crc(const unsigned char* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Appends a chunk as length, type, data and checksum, with numbers high byte first. The declared
// length is separate from the data's real size, so a test can write a chunk that claims more than
// it holds.
void png_chunk(std::string& png, const char* type, const std::string& data, uint32_t declared) {
    unsigned char len[4] = {(unsigned char)(declared >> 24), (unsigned char)(declared >> 16),
                            (unsigned char)(declared >> 8), (unsigned char)declared};
    png.append(reinterpret_cast<char*>(len), 4);
    std::string body = std::string(type) + data;
    png += body;
    // The checksum covers the type and the data but not the length, so it remains correct even
    // when the declared length is not.
    uint32_t crc = png_crc(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    unsigned char c[4] = {(unsigned char)(crc >> 24), (unsigned char)(crc >> 16), (unsigned char)(crc >> 8), (unsigned char)crc};
    png.append(reinterpret_cast<char*>(c), 4);
}

// Returns the eight signature bytes and the header chunk, 33 bytes in all. There is no image data
// and no end chunk; callers add what they need.
std::string png_header(uint32_t w, uint32_t h) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(char(v >> s));
    // The length is needed because of the zero bytes. With eight bytes of width and height before
    // them, these five complete the 13 declared below.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);   // 8-bit RGB
    png_chunk(png, "IHDR", ihdr, 13);
    return png;
}
}  // namespace

// A 64-byte PNG whose text chunk declares 2 GiB made the host's reader
// allocate 2 GiB; a header declaring more than the decoder's allocation
// limit is refused too, each with its reason, and a sound PNG decodes.
TEST(KitImages, DecodingIsBoundedAndSaysWhy) {
    glx_UiStart();
    std::string bomb = png_header(1, 1);
    // The chunk carries no data but declares 0x80000000 bytes, which is 2 GiB.
    png_chunk(bomb, "tEXt", "", 0x80000000u);
    // The header takes 33 bytes and the empty chunk 12, so 19 filler bytes follow. The file ends
    // far short of the declared length.
    bomb.resize(64, 'a');
    // Each case pairs the bytes with a piece of the expected reason. The large image has a header
    // and an end chunk but no pixel data, so its stated size is all there is to judge it by: 30000
    // * 30000 * 3 is 2.7 billion bytes.
    struct Case { std::string bytes; const char* why; } cases[] = {
        {bomb, "chunk runs past"},
        {png_header(30000, 30000) + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12), "too large"},
        {"junk", "known kind"},
    };
    for (const Case& c : cases) {
        // Starts as null, so the check below proves that the decoder supplied a reason.
        const char* why = nullptr;
        EXPECT_EQ(glx_ImageDecode(c.bytes.data(), c.bytes.size(), &why), nullptr) << c.why;
        ASSERT_TRUE(why) << c.why;
        EXPECT_NE(strstr(why, c.why), nullptr) << why;
    }
    GlxImage* img = glx_ImageCreate(2, 2, 24);
    glx_ImageFill(img, 0x336699);
    std::string path = std::string(getenv("KV_BUILD_DIR") ? getenv("KV_BUILD_DIR") : KV_KITUI_BUILD) + "/decode.png";
    ASSERT_EQ(glx_ImageSaveFile(img, path.c_str()), 0);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    std::string bytes;
    // The character is kept in an int so that a byte of 0xFF is not taken for the end of the file.
    for (int ch; (ch = fgetc(f)) != EOF;) bytes.push_back(char(ch));
    fclose(f);
    // Starts as a non-null text, because a successful decode must set the reason back to null.
    const char* why = "unset";
    GlxImage* back = glx_ImageDecode(bytes.data(), bytes.size(), &why);
    ASSERT_TRUE(back);
    EXPECT_EQ(why, nullptr);
    EXPECT_EQ(glx_ImagePixelRGB(back, 1, 1), 0x336699u);
    glx_ImageDestroy(back);
    glx_ImageDestroy(img);
    remove(path.c_str());
}

// ---- colours ----

TEST(KitColors, HsvAndSharedColours) {
    // Components run from 0 to 65535, and for the hue that range is the full circle. 65535 / 3 is
    // 21845, which is 120 degrees.
    GlxColor* c = glx_ColorCreate();
    glx_ColorSetComponents2(c, 0, 65535, 65535);   // hue 0: red
    EXPECT_EQ(glx_ColorGetRed(c), 65535u);
    EXPECT_EQ(glx_ColorGetGreen(c), 0u);
    glx_ColorSetComponents2(c, 65535 / 3, 65535, 32768);   // 120 degrees: green, half value
    EXPECT_EQ(glx_ColorGetRed(c), 0u);
    // Converting between spaces in whole numbers may round, so a difference of up to 2 is accepted
    // here and in the checks further down.
    EXPECT_NEAR((double)glx_ColorGetGreen(c), 32768, 2);
    GlxColor* copy = glx_ColorCopy(c);
    glx_ColorConvert(copy, GLX_COLORSPACE_RGB);
    EXPECT_EQ(glx_ColorGetSpace(copy), GLX_COLORSPACE_RGB);
    // The two colours are now held in different spaces, so equality has to go by the colour and
    // not by the stored components.
    EXPECT_TRUE(glx_ColorEqual(c, copy));
    glx_ColorConvert(copy, GLX_COLORSPACE_HSV);
    EXPECT_TRUE(glx_ColorEqual(c, copy));
    const GlxColor* s1 = glx_ColorShared(c);
    const GlxColor* s2 = glx_ColorShared(copy);
    // Equal colours share one object, although c and its copy are separate. Shared colours can
    // therefore be compared by pointer.
    EXPECT_EQ(s1, s2);
    glx_ColorFree(const_cast<GlxColor*>(s1));   // shared: ignored
    EXPECT_EQ(glx_ColorToRGB24(glx_ColorWhite()), 0xffffffu);
    EXPECT_EQ(glx_ColorToRGB24(glx_ColorBlack()), 0u);
    // The HLS space: lightness one half without saturation is mid grey;
    // full saturation at hue 0 is red; conversions keep the colour.
    glx_ColorSetComponentsHLS(c, 0, 32767, 0);
    // The components are given as hue, lightness, saturation. 32767 is 0x7fff, which becomes 0x7f
    // in each 8-bit channel.
    EXPECT_EQ(glx_ColorToRGB24(c), 0x7f7f7fu);
    glx_ColorSetComponentsHLS(c, 0, 32768, 65535);
    EXPECT_EQ(glx_ColorToRGB24(c), 0xff0000u);
    // At full saturation and a lightness below one half, the strongest channel is twice the
    // lightness and the weakest is zero: 2 * 16384 = 32768 for green.
    glx_ColorSetComponentsHLS(c, 65535 / 3, 16384, 65535);   // 120 degrees, dark: green at half
    EXPECT_EQ(glx_ColorGetRed(c), 0u);
    EXPECT_NEAR((double)glx_ColorGetGreen(c), 32768, 2);
    glx_ColorSetRGB(c, 10000, 40000, 60000);
    glx_ColorConvert(c, GLX_COLORSPACE_HLS);
    EXPECT_EQ(glx_ColorGetSpace(c), GLX_COLORSPACE_HLS);
    // The colour is held as HLS at this point, so each of these getters converts back to RGB
    // first.
    EXPECT_NEAR((double)glx_ColorGetRed(c), 10000, 2);
    EXPECT_NEAR((double)glx_ColorGetGreen(c), 40000, 2);
    EXPECT_NEAR((double)glx_ColorGetBlue(c), 60000, 2);
    glx_ColorSetRGB(c, 70000, 5, 6);   // clamped
    EXPECT_EQ(glx_ColorGetRed(c), 65535u);
    glx_ColorFree(copy);
    glx_ColorFree(c);
}

// ---- fonts ----

TEST(KitFonts, DescriptionsResolveThroughTheHost) {
    glx_UiStart();
    // The number after the face part is the size, and its minus sign is not kept: -13 gives 13
    // pixels. The expected family relies on the host offering Liberation Sans in place of Arial.
    const GlxFont* arial = glx_FontFindNative("family:Arial-face:-13");
    ASSERT_NE(arial, nullptr);
    EXPECT_STREQ(glx_FontFamilyName(arial), "Liberation Sans");
    EXPECT_EQ(glx_FontPixelSize(arial), 13);
    EXPECT_FALSE(glx_FontIsBold(arial));
    // The same description gives the same pointer, so the fonts belong to the kit's cache and the
    // test frees none of them.
    EXPECT_EQ(glx_FontFindNative("family:Arial-face:-13"), arial);   // cached
    EXPECT_EQ(glx_FontPixelSize(glx_FontFindNative("size:12")), 12);
    EXPECT_EQ(glx_FontPixelSize(glx_FontFindNative("family:Arial-size:99999999")), 12);   // not a size: default
    const GlxFont* bold = glx_FontFindNative("family:Arial-face:bold-italic-13");
    EXPECT_TRUE(glx_FontIsBold(bold));
    EXPECT_TRUE(glx_FontIsItalic(bold));
    // A family the host does not know falls back to the default face.
    const GlxFont* missing = glx_FontFindNative("family:NoSuchFamilyAtAll-13");
    EXPECT_STREQ(glx_FontFamilyName(missing), glx_FontFamilyName(glx_FontDefault()));
    EXPECT_STREQ(glx_FontFamilyName(missing), "Liberation Sans");
    // Metrics in 16.16.
    EXPECT_GT(glx_FontAscent(arial), 8 << 16);
    EXPECT_GT(glx_FontDescent(arial), 0);
    EXPECT_EQ(glx_FontHeight(arial), glx_FontAscent(arial) + glx_FontDescent(arial));
    std::u16string wide = u"WWW", narrow = u"iii";
    // A count of 0 stands for the whole string. If it meant no characters, the three wide letters
    // would measure nothing and the check would fail.
    EXPECT_GT(glx_FontStringWidth(arial, wide.c_str(), 0), glx_FontStringWidth(arial, narrow.c_str(), 3));
    // Changes only what the description names: the encoding is replaced and the size stays at 13.
    const GlxFont* variant = glx_FontFindVariant(arial, "encoding:jisx0201.1976 0");
    EXPECT_STREQ(glx_FontEncoding(variant), "jisx0201.1976 0");
    EXPECT_EQ(glx_FontPixelSize(variant), 13);
    // Families are enumerated in order, with faces.
    int n = glx_FontFamilyCount();
    ASSERT_GT(n, 0);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            EXPECT_LE(std::string(glx_FontFamilyAt(i - 1)), std::string(glx_FontFamilyAt(i)));
        }
        if (std::string(glx_FontFamilyAt(i)) == "Liberation Sans") {
            found = true;
            EXPECT_GE(glx_FontFamilyFaceCount(i), 4);
            EXPECT_TRUE(glx_FontFamilyIsTrueType(i));
        }
    }
    EXPECT_TRUE(found);
    // The index one past the last family gives null.
    EXPECT_EQ(glx_FontFamilyAt(n), nullptr);
    EXPECT_GT(glx_ScreenResolution(), 0);
    EXPECT_EQ(glx_ScreenDepth(), 24);
}

// ---- clipboard ----

TEST(KitClipboard, TextAndPrivateFormats) {
    // Text and private data are both written and read back in this process. The text has letters
    // outside ASCII, and the private bytes include a zero, so neither can pass through a plain C
    // string unchanged.
    glx_UiStart();
    std::u16string text = u"Grüße";
    glx_ClipboardSetText(text.c_str());
    EXPECT_TRUE(glx_ClipboardHasText());
    GlxChar* back = glx_ClipboardGetText();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(back), text);
    // The text handed back belongs to the caller, who has to free it.
    glx_StringFree(back);
    // Begins with a zero byte and is built with its length, so the clipboard must go by the size
    // passed in to return all five bytes.
    std::string bytes("\x00\x01zeb", 5);
    glx_ClipboardSetPrivate("ZEB_Kavalerion_Tempfile", bytes.data(), bytes.size());
    EXPECT_TRUE(glx_ClipboardHasPrivate("ZEB_Kavalerion_Tempfile"));
    EXPECT_FALSE(glx_ClipboardHasPrivate("Other"));
    std::string out;
    ASSERT_TRUE(glx_ClipboardGetPrivate("ZEB_Kavalerion_Tempfile", &out));
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(glx_ClipboardMimeOf("ZEB_Kavalerion_Tempfile"), "application/x-kv-ZEB_Kavalerion_Tempfile");
}

// ---- number formats ----

std::u16string take_text(GlxChar* s) {
    std::u16string out = s ? std::u16string(s) : u"<null>";
    glx_StringFree(s);
    return out;
}

// A subclass whose init runs the inherited one and appends a percent sign.
void percent_init(GlxObject* o) {
    // The inherited init has to come first, so that the object is a working number format before a
    // directive is added to it.
    auto parent = glx_ClassMethod<GLX_M_INIT>(glx_ClassParent(o->cls));
    parent(o);
    glx_NumFormatAddPercent(glx_NumFormatFromObject(o));
}

// Formats made as kit objects and through glx_NumFormatCreate give the
// same texts; the indent and spacing formats of the paragraph page and a
// chart's grouped currency format stand for the callers.
TEST(KitNumFormat, ObjectsOfTheClassFormatNumbers) {
    // The builders are plain function pointers, which works because the lambdas capture nothing.
    // That lets one builder fill both formats of a case.
    struct Case {
        const char* name;
        void (*build)(GlxNumFormat*);
        double value;
        std::u16string text;
    };
    auto indents = [](GlxNumFormat* f) {
        // The number asks for at least one digit without grouping, and the decimal point then asks
        // for two places, so 0.5 becomes 0.50.
        glx_NumFormatAddNumber(f, 1, false);
        glx_NumFormatAddDecimalPoint(f, 2);
    };
    // Without a decimal point directive the fraction is dropped from the text: 12.4 becomes 12.
    auto spacing = [](GlxNumFormat* f) { glx_NumFormatAddNumber(f, 1, false); };
    // Directives are written out in the order they were added, so the brackets are ordinary text
    // round the amount and do not mark a negative value. The last argument of the number call
    // turns on the separators between groups of three digits.
    auto grouped = [](GlxNumFormat* f) {
        glx_NumFormatAddText(f, u"(");
        glx_NumFormatSetCurrency(f, u"$");
        glx_NumFormatAddNumber(f, 1, true);
        glx_NumFormatAddDecimalPoint(f, 2);
        glx_NumFormatAddText(f, u")");
    };
    auto percent = [](GlxNumFormat* f) {
        glx_NumFormatAddNumber(f, 1, false);
        // This directive also scales the value by 100, so 0.25 is shown as 25%.
        glx_NumFormatAddPercent(f);
    };
    const Case cases[] = {
        {"indent", indents, 0.5, u"0.50"},
        {"negative indent", indents, -0.25, u"-0.25"},
        {"spacing", spacing, 12.4, u"12"},
        {"grouped currency", grouped, 1234567.891, u"($1,234,567.89)"},
        {"percent", percent, 0.25, u"25%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlxObject* obj = glx_ObjectCreate(glx_NumFormatClass);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->cls->kind, GLX_KIND_NUMFORMAT);
        GlxNumFormat* f = glx_NumFormatFromObject(obj);
        ASSERT_NE(f, nullptr);
        // Turning the object into a format and back gives the same object, so either handle may be
        // used for it.
        EXPECT_EQ(glx_NumFormatObject(f), obj);
        c.build(f);
        GlxNumFormat* g = glx_NumFormatCreate();
        EXPECT_TRUE(glx_ObjectIsA(glx_NumFormatObject(g), glx_NumFormatClass));
        c.build(g);
        EXPECT_EQ(take_text(glx_NumFormatApply(f, c.value)), c.text);
        EXPECT_EQ(take_text(glx_NumFormatApply(g, c.value)), c.text);
        // Each format is released the way it was made, the first as an object and the second as a
        // number format.
        glx_ObjectDestroy(obj);
        glx_NumFormatDestroy(g);
    }
}

// A clone carries its own copy of the directives (and the object's tag);
// a subclass inherits them and adds its own; anything that is not a
// number format is refused.
TEST(KitNumFormat, ClonesSubclassesAndRefusals) {
    GlxNumFormat* f = glx_NumFormatCreate();
    // At least three digits, so 7 is padded to 007.
    glx_NumFormatAddNumber(f, 3, false);
    glx_ObjectSetTag(glx_NumFormatObject(f), glx_InternTag("PG_SPACE_ABOVE"));
    GlxNumFormat* c = glx_NumFormatFromObject(glx_ObjectClone(glx_NumFormatObject(f)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(glx_ObjectGetTag(glx_NumFormatObject(c)), glx_InternTag("PG_SPACE_ABOVE"));
    // Added to the clone alone. The original still prints 007 below, which it could not do if the
    // two shared one list of directives.
    glx_NumFormatAddDecimalPoint(c, 1);
    EXPECT_EQ(take_text(glx_NumFormatApply(f, 7.25)), u"007");
    // 7.25 lies exactly half way between 7.2 and 7.3, also in binary, and the expected text rounds
    // it down.
    EXPECT_EQ(take_text(glx_NumFormatApply(c, 7.25)), u"007.2");
    glx_NumFormatDestroy(c);
    glx_NumFormatDestroy(f);

    GlxClass* sub = glx_ClassCreateSubclass(glx_NumFormatClass, sizeof(GlxClass));
    glx_ClassSet<GLX_M_INIT, percent_init>(sub);
    GlxObject* p = glx_ObjectCreate(sub);
    GlxNumFormat* pf = glx_NumFormatFromObject(p);
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(p->cls->kind, GLX_KIND_NUMFORMAT);
    glx_NumFormatAddNumber(pf, 1, false);
    // The percent sign was added during init, before the number, so it comes first in the text.
    // The value is scaled all the same: 0.5 gives 50.
    EXPECT_EQ(take_text(glx_NumFormatApply(pf, 0.5)), u"%50");
    glx_ObjectDestroy(p);

    GlxObject* plain = glx_ObjectCreate(glx_ObjectClass);
    // The conversion answers null for an object of another class and for null itself, while the
    // formatting calls below throw.
    EXPECT_EQ(glx_NumFormatFromObject(plain), nullptr);
    EXPECT_EQ(glx_NumFormatFromObject(nullptr), nullptr);
    struct Refusal { GlxNumFormat* format; const GlxExceptionClass* cls; };
    // The second entry passes a plain object off as a number format by a cast, so the refusal has
    // to come from a check at run time. Null and a wrong object are told apart by their exception
    // classes.
    const Refusal refusals[] = {{nullptr, &glx_ExNull},
                                {reinterpret_cast<GlxNumFormat*>(plain), &glx_ExArg}};
    for (const Refusal& r : refusals) {
        try {
            glx_NumFormatAddText(r.format, u"x");
            // ADD_FAILURE lets the test go on, where FAIL would return at once and leave the plain
            // object undestroyed.
            ADD_FAILURE() << "no exception";
        } catch (const GlxException& e) {
            EXPECT_TRUE(glx_ExceptionIsA(e, r.cls)) << e.message();
        }
        EXPECT_THROW(take_text(glx_NumFormatApply(r.format, 1.0)), GlxException);
    }
    glx_ObjectDestroy(plain);
}

}  // namespace
