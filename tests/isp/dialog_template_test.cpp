// Dialog template 101 as the shipped netprep.dll carries it.
#include "resources/resource.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netprep {
namespace {

// Predefined control classes, as the template names them by atom.
constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;
constexpr WORD kComboBox = 0x0085;

// One control as the reader finds it. classAtom holds the predefined class whether the template
// named it by atom or by name. text is empty when the template gives an ordinal in place of a
// title.
struct ControlTemplate {
    WORD id;
    WORD classAtom;
    std::string text;
    short x, y, cx, cy;
    DWORD style;
};

// The header fields compared below. pointSize and font stay zero and empty unless the style has
// DS_SETFONT, because only then does the template carry them.
struct DialogTemplate {
    DWORD style;
    short x, y, cx, cy;
    std::string caption;
    WORD pointSize;
    std::string font;
    std::vector<ControlTemplate> controls;
};

// A template names a predefined class by atom or by name; both mean the
// same class.
WORD AtomOfClass(const std::string& name)
{
    const struct {
        const char* name;
        WORD atom;
    } classes[] = {{"button", kButton}, {"edit", kEdit}, {"static", kStatic},
                   {"combobox", kComboBox}};
    // The match ignores case, so "BUTTON" and "Button" both give kButton. An unknown name records
    // a failure and returns 0, which then also fails the class comparison.
    for (const auto& c : classes)
        if (lstrcmpiA(name.c_str(), c.name) == 0)
            return c.atom;
    ADD_FAILURE() << "class " << name;
    return 0;
}

// Reads a DLGTEMPLATE (the classic form, not DLGTEMPLATEEX).
class TemplateReader {
public:
    // p must point into resource data that outlives the reader. No bounds are checked, so every
    // read relies on the template's own counts and terminating zeros.
    explicit TemplateReader(const BYTE* p) : p_(p) {}

    WORD Word()
    {
        WORD w;
        // memcpy rather than a cast, because after a variable-length string the pointer need not
        // be aligned for a WORD.
        memcpy(&w, p_, sizeof w);
        p_ += sizeof w;
        return w;
    }
    DWORD Dword()
    {
        DWORD d;
        memcpy(&d, p_, sizeof d);
        p_ += sizeof d;
        return d;
    }
    short Short() { return static_cast<short>(Word()); }
    std::string String()
    {
        std::string s;
        // Template strings are UTF-16 and end at a zero word. Each unit is narrowed to one char,
        // which keeps ASCII text exact.
        for (WORD c = Word(); c != 0; c = Word())
            s += static_cast<char>(c);
        return s;
    }
    // A name or an ordinal (0xFFFF followed by the number).
    std::string NameOrOrdinal(WORD* ordinal)
    {
        *ordinal = 0;
        WORD first;
        // This only peeks and does not advance, so the String branch still reads the first
        // character.
        memcpy(&first, p_, sizeof first);
        if (first == 0xFFFF) {
            // Steps past the 0xFFFF marker, so the following word is the ordinal.
            Word();
            *ordinal = Word();
            return {};
        }
        return String();
    }
    void AlignToDword(const BYTE* base)
    {
        // Alignment is measured from the template's start. For example, offset 0x4A advances two
        // bytes to 0x4C.
        while ((p_ - base) % 4 != 0)
            ++p_;
    }
    void Skip(size_t cb) { p_ += cb; }

private:
    const BYTE* p_;
};

// Reads the template in the layout's fixed order: header, menu, class, caption, the optional font,
// then count control items, each starting on a DWORD boundary.
DialogTemplate ReadDialogTemplate(const BYTE* base)
{
    TemplateReader r(base);
    DialogTemplate t{};
    t.style = r.Dword();
    r.Dword();  // extended style
    // The control count bounds the loop below. Reading more or fewer items than this would put
    // every later field out of step.
    const WORD count = r.Word();
    t.x = r.Short();
    t.y = r.Short();
    t.cx = r.Short();
    t.cy = r.Short();
    WORD ordinal;
    // NameOrOrdinal returns empty both for a zero word and for an ordinal, so only a named menu or
    // a named class fails these two checks.
    EXPECT_EQ(r.NameOrOrdinal(&ordinal), "") << "no menu";
    EXPECT_EQ(r.NameOrOrdinal(&ordinal), "") << "the standard dialog class";
    t.caption = r.String();
    if (t.style & DS_SETFONT) {
        t.pointSize = r.Word();
        t.font = r.String();
    }
    for (WORD i = 0; i < count; ++i) {
        r.AlignToDword(base);
        ControlTemplate c{};
        c.style = r.Dword();
        r.Dword();  // extended style
        c.x = r.Short();
        c.y = r.Short();
        c.cx = r.Short();
        c.cy = r.Short();
        c.id = r.Word();
        // An ordinal class has already been written into classAtom. A named class is turned into
        // the same atom, so both forms compare alike.
        const std::string className = r.NameOrOrdinal(&c.classAtom);
        if (!className.empty())
            c.classAtom = AtomOfClass(className);
        WORD textOrdinal;
        c.text = r.NameOrOrdinal(&textOrdinal);
        // The size word of the creation data comes first, then that many bytes are skipped, which
        // keeps the next control's alignment right.
        r.Skip(r.Word());  // creation data
        t.controls.push_back(c);
    }
    return t;
}

TEST(DialogTemplate, IspPropertiesDialogAsShipped)
{
    // Loaded as a data file, so the resources can be read without running the DLL's code.
    const test::NetprepDll dll(LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(dll.loaded()) << dll.error();
    // Type 5 is RT_DIALOG. The language is pinned to US English so that a copy of 101 in another
    // language is not matched instead.
    HRSRC found = FindResourceExA(dll.get(), MAKEINTRESOURCEA(5) /* RT_DIALOG */,
                                  MAKEINTRESOURCEA(IDD_ISP_PROPERTIES),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(found, nullptr) << "template 101, language 1033";
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(dll.get(), found)));
    ASSERT_NE(data, nullptr);
    const DialogTemplate t = ReadDialogTemplate(data);

    EXPECT_EQ(t.style, static_cast<DWORD>(DS_SYSMODAL | DS_MODALFRAME | DS_CENTER | DS_SETFONT |
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(t.cx, 230);
    EXPECT_EQ(t.cy, 169);
    EXPECT_EQ(t.caption, "Internet Service Provider Properties");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.font, "MS Sans Serif");

    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    constexpr DWORD kLabel = kChild | WS_GROUP | SS_LEFT;
    constexpr DWORD kField = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    // Expected controls in template order, which is also their tab order. Labels carry id 0xFFFF.
    // The domain edit comes before its checkbox in the list, although it sits below the checkbox
    // on screen.
    const ControlTemplate expected[] = {
        {0xFFFF, kStatic, "&Dial-Up Networking Connection:", 7, 7, 157, 8, kLabel},
        {IDC_ENTRY_LIST, kComboBox, "", 7, 18, 119, 74,
         kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
        {0xFFFF, kStatic, "&Internet Service Provider Login Name:", 7, 37, 137, 8, kLabel},
        {IDC_LOGIN_NAME, kEdit, "", 7, 47, 71, 14, kField},
        {0xFFFF, kStatic, "&Password:", 7, 67, 58, 8, kLabel},
        {IDC_PASSWORD, kEdit, "", 7, 77, 71, 14, kField | ES_PASSWORD},
        {0xFFFF, kStatic, "&Confirm Password:", 7, 98, 87, 8, kLabel},
        {IDC_CONFIRM_PASSWORD, kEdit, "", 7, 109, 72, 14, kField | ES_PASSWORD},
        {IDOK, kButton, "OK", 173, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
        {IDCANCEL, kButton, "Cancel", 173, 26, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
        {IDC_DOMAIN_NAME, kEdit, "", 7, 142, 71, 14, kField},
        {IDC_REQUIRES_DOMAIN, kButton, "ISP Requires NT Domain Name:", 7, 130, 118, 10,
         kChild | BS_AUTOCHECKBOX | WS_TABSTOP},
    };
    // Asserted rather than expected, so the indexed loop never reads past the end of expected.
    ASSERT_EQ(t.controls.size(), std::size(expected));
    for (size_t i = 0; i < t.controls.size(); ++i) {
        // The trace gives both the index and the id, so a failed field points to its control.
        SCOPED_TRACE("control " + std::to_string(i) + " (" + std::to_string(expected[i].id) + ")");
        const ControlTemplate& c = t.controls[i];
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_EQ(c.classAtom, expected[i].classAtom);
        EXPECT_EQ(c.text, expected[i].text);
        EXPECT_EQ(c.x, expected[i].x);
        EXPECT_EQ(c.y, expected[i].y);
        EXPECT_EQ(c.cx, expected[i].cx);
        EXPECT_EQ(c.cy, expected[i].cy);
        EXPECT_EQ(c.style, expected[i].style) << std::hex << c.style;
    }
}

}  // namespace
}  // namespace netprep
