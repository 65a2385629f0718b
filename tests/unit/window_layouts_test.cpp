// The three windows as the user must see them, stated as data: each table below is the
// window's description, and the layouts the program loads must match it field by field.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/form1.h"
#include "app/form2.h"
#include "app/form3.h"
#include "windows/form2.h"
#include "tests/unit/program_test.h"
#include "windows/form1.h"
#include "windows/form3.h"

namespace {

using forms::Alignment;
using forms::Color;
using forms::ControlKind;
using forms::Font;
using forms::Picture;
using forms::Pointer;
using Names = std::vector<std::string>;

struct ExpectedControl {
    ControlKind kind;
    std::string name;
    std::string container;         // "" for the window itself
    int left, top, width, height;  // twips, in the container
    int windowLeft, windowTop;     // the same point in the window's client area
    std::string caption = {};
    std::optional<Font> font = {};        // the font it draws with; unset where it draws no text
    std::optional<Color> foreColor = {};  // unset: the kind's usual colour
    std::optional<Color> backColor = {};  // unset: the kind's usual colour
    bool transparent = false;
    Alignment alignment = Alignment::Left;
    std::optional<int> tabIndex = {};  // unset where the window's description gives none
    bool isDefault = false;
    Picture picture = Picture::None;
    bool autoSize = false;
    std::string toolTip = {};
};

struct ExpectedWindow {
    std::string name;
    std::string caption;
    int clientWidth, clientHeight;
    Color backColor;
    std::optional<Font> font;  // unset: the window draws no text of its own and gives no control its font
    std::optional<Picture> icon;
    Pointer pointer;
    std::optional<bool> movable;
    std::optional<bool> flat;
    std::vector<ExpectedControl> controls;
    std::vector<std::pair<std::string, std::string>> drawnAbove;  // (upper, lower) among the window's own children
    std::optional<Names> focusOrder;                              // the controls that take the focus, in tab order
    // Handlers the window has.
    bool initialize, activate, unload;
    std::set<std::string> clicks;
    std::set<std::string> mouseMoves;
};

constexpr Color kWindow = Color::System(forms::COLOR_WINDOW);
constexpr Color kWindowText = Color::System(forms::COLOR_WINDOWTEXT);
constexpr Color kActiveCaption = Color::System(forms::COLOR_ACTIVECAPTION);
constexpr Color kButtonFace = Color::System(forms::COLOR_BTNFACE);
constexpr Color kButtonText = Color::System(forms::COLOR_BTNTEXT);

bool TakesFocus(ControlKind kind) {
    return kind == ControlKind::PictureBox || kind == ControlKind::CheckBox || kind == ControlKind::CommandButton;
}

const forms::ControlLayout* Find(const forms::FormLayout& layout, const std::string& name) {
    for (const auto& c : layout.controls)
        if (c.name == name) return &c;
    return nullptr;
}

std::ptrdiff_t CreationIndex(const forms::FormLayout& layout, const std::string& name) {
    const auto it = std::find_if(layout.controls.begin(), layout.controls.end(),
                                 [&](const forms::ControlLayout& c) { return c.name == name; });
    return it == layout.controls.end() ? -1 : it - layout.controls.begin();
}

std::set<std::string> Keys(const auto& map) {
    std::set<std::string> out;
    for (const auto& [key, handler] : map)
        if (handler) out.insert(key);
    return out;
}

void ExpectControl(const forms::FormLayout& layout, const ExpectedControl& e) {
    SCOPED_TRACE(layout.name + "." + e.name);
    const forms::ControlLayout* c = Find(layout, e.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, e.kind);
    EXPECT_EQ(c->container, e.container);
    EXPECT_EQ((std::vector<int>{c->left, c->top, c->width, c->height}),
              (std::vector<int>{e.left, e.top, e.width, e.height}));
    int left = c->left, top = c->top;
    if (const forms::ControlLayout* frame = Find(layout, c->container)) {
        left += frame->left;
        top += frame->top;
    }
    EXPECT_EQ((std::vector<int>{left, top}), (std::vector<int>{e.windowLeft, e.windowTop}));
    EXPECT_EQ(c->caption, e.caption);
    if (e.font) {
        EXPECT_EQ(c->font.value_or(layout.font), *e.font);
    }
    EXPECT_EQ(c->foreColor, e.foreColor);
    EXPECT_EQ(c->backColor, e.backColor);
    EXPECT_EQ(c->transparent, e.transparent);
    EXPECT_EQ(c->alignment, e.alignment);
    if (e.tabIndex) {
        EXPECT_EQ(c->tabIndex, *e.tabIndex);
    }
    EXPECT_EQ(c->isDefault, e.isDefault);
    EXPECT_EQ(c->picture, e.picture);
    EXPECT_EQ(c->autoSize, e.autoSize);
    EXPECT_EQ(c->toolTip, e.toolTip);
}

// Loads the window on the fake run time (which keeps the handlers) and compares it with the table.
void ExpectWindow(const ExpectedWindow& e, void (*load)(), const forms::FormLayout& layout) {
    SCOPED_TRACE(e.name);
    load();
    EXPECT_EQ(layout.name, e.name);
    EXPECT_EQ(layout.caption, e.caption);
    EXPECT_EQ(layout.clientWidth, e.clientWidth);
    EXPECT_EQ(layout.clientHeight, e.clientHeight);
    EXPECT_EQ(layout.backColor, e.backColor);
    if (e.font) {
        EXPECT_EQ(layout.font, *e.font);
    }
    if (e.icon) {
        EXPECT_EQ(layout.icon, *e.icon);
    }
    EXPECT_EQ(layout.pointer, e.pointer);
    if (e.movable) {
        EXPECT_EQ(layout.movable, *e.movable);
    }
    if (e.flat) {
        EXPECT_EQ(layout.flat, *e.flat);
    }

    Names expectedNames, names;
    for (const auto& c : e.controls) expectedNames.push_back(c.name);
    for (const auto& c : layout.controls) names.push_back(c.name);
    std::sort(expectedNames.begin(), expectedNames.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expectedNames) << "the window has exactly these controls";
    for (const auto& c : e.controls) ExpectControl(layout, c);

    // Each control lies above those created before it.
    for (const auto& [upper, lower] : e.drawnAbove)
        EXPECT_GT(CreationIndex(layout, upper), CreationIndex(layout, lower)) << upper << " over " << lower;

    if (e.focusOrder) {
        std::vector<const forms::ControlLayout*> focusable;
        for (const auto& c : layout.controls)
            if (TakesFocus(c.kind)) focusable.push_back(&c);
        std::stable_sort(focusable.begin(), focusable.end(),
                         [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
        Names order;
        for (const auto* c : focusable) order.push_back(c->name);
        EXPECT_EQ(order, *e.focusOrder);
    }

    const forms::FormHandlers& handlers =
        fake::State().forms.at(static_cast<std::size_t>(fake::FormNamed(e.name) - 1)).handlers;
    EXPECT_EQ(static_cast<bool>(handlers.initialize), e.initialize);
    EXPECT_EQ(static_cast<bool>(handlers.activate), e.activate);
    EXPECT_EQ(static_cast<bool>(handlers.unload), e.unload);
    EXPECT_EQ(Keys(handlers.click), e.clicks);
    EXPECT_EQ(Keys(handlers.mouseMove), e.mouseMoves);
}

using WindowLayoutTest = ProgramTest;

TEST_F(WindowLayoutTest, SplashWindow) {
    const ExpectedWindow splash{
        .name = "Form1",
        .caption = "Purgo",
        .clientWidth = 4680,
        .clientHeight = 3270,
        .backColor = kWindow,
        .font = std::nullopt,
        .icon = Picture::ProgramIcon,
        .pointer = Pointer::Default,
        .movable = false,
        .flat = true,
        .controls =
            {
                {.kind = ControlKind::PictureBox,
                 .name = "Picture1",
                 .container = "",
                 .left = 360,
                 .top = 360,
                 .width = 615,
                 .height = 615,
                 .windowLeft = 360,
                 .windowTop = 360,
                 .foreColor = kWindowText,
                 .backColor = kWindow,
                 .picture = Picture::ProgramIcon},
                {.kind = ControlKind::PictureBox,
                 .name = "Picture2",
                 .container = "",
                 .left = 195,
                 .top = 120,
                 .width = 4290,
                 .height = 2790,
                 .windowLeft = 195,
                 .windowTop = 120,
                 .picture = Picture::SplashPicture,
                 .autoSize = true},
                {.kind = ControlKind::Label,
                 .name = "Label1",
                 .container = "",
                 .left = 120,
                 .top = 2880,
                 .width = 4485,
                 .height = 225,
                 .windowLeft = 120,
                 .windowTop = 2880,
                 .caption = "Label1",
                 .font = Font{"Times New Roman", 9.0f, 400, false, false, false, 0},
                 .foreColor = kActiveCaption,
                 .backColor = kWindow,
                 .transparent = false,
                 .alignment = Alignment::Center},
            },
        .drawnAbove = {{"Picture1", "Picture2"}, {"Picture2", "Label1"}},
        .focusOrder = Names{"Picture1", "Picture2"},
        .initialize = true,
        .activate = true,
        .unload = true,
        .clicks = {"Picture2"},
        .mouseMoves = {"Picture1"},
    };
    ExpectWindow(splash, Form1::Load, Form1::Layout());
}

TEST_F(WindowLayoutTest, NoticeWindow) {
    const ExpectedWindow notice{
        .name = "Form2",
        .caption = "Purgo",
        .clientWidth = 4905,
        .clientHeight = 2130,
        .backColor = Color::Rgb(255, 255, 255),
        .font = Font{"MS Sans Serif", 8.25f, 700, false, false, false, 0},
        .icon = std::nullopt,
        .pointer = Pointer::Hourglass,
        .movable = std::nullopt,
        .flat = std::nullopt,
        .controls =
            {
                {.kind = ControlKind::PictureBox,
                 .name = "Picture1",
                 .container = "",
                 .left = 0,
                 .top = 0,
                 .width = 1380,
                 .height = 2100,
                 .windowLeft = 0,
                 .windowTop = 0,
                 .backColor = kButtonFace,
                 .picture = Picture::KibboPicture,
                 .autoSize = false,
                 .toolTip = "What are you lookin' at?"},
                {.kind = ControlKind::Label,
                 .name = "Label1",
                 .container = "",
                 .left = 1320,
                 .top = 960,
                 .width = 3495,
                 .height = 1095,
                 .windowLeft = 1320,
                 .windowTop = 960,
                 .caption = "Label1",
                 .font = Font{"Tahoma", 8.25f, 700, false, false, false, 0},
                 .foreColor = kButtonText,
                 .transparent = true,
                 .alignment = Alignment::Center},
            },
        // The picture box covers the label's left strip.
        .drawnAbove = {{"Picture1", "Label1"}},
        .focusOrder = std::nullopt,
        .initialize = false,
        .activate = false,
        .unload = false,
        .clicks = {},
        .mouseMoves = {},
    };
    ExpectWindow(notice, Form2::Load, Form2::Layout());
}

TEST_F(WindowLayoutTest, OptionsDialog) {
    const Font bold{"Tahoma", 8.25f, 700, false, false, false, 0};
    auto checkBox = [&](const char* name, const char* container, int left, int top, int windowLeft, int windowTop,
                        int tabIndex, const char* caption) {
        return ExpectedControl{.kind = ControlKind::CheckBox,
                               .name = name,
                               .container = container,
                               .left = left,
                               .top = top,
                               .width = 4455,
                               .height = 255,
                               .windowLeft = windowLeft,
                               .windowTop = windowTop,
                               .caption = caption,
                               .font = bold,
                               .foreColor = kWindowText,
                               .backColor = kWindow,
                               .tabIndex = tabIndex};
    };
    auto button = [&](const char* name, int left, int tabIndex, const char* caption, bool isDefault) {
        return ExpectedControl{.kind = ControlKind::CommandButton,
                               .name = name,
                               .container = "",
                               .left = left,
                               .top = 2640,
                               .width = 1500,
                               .height = 500,
                               .windowLeft = left,
                               .windowTop = 2640,
                               .caption = caption,
                               .font = bold,
                               .tabIndex = tabIndex,
                               .isDefault = isDefault};
    };
    const ExpectedWindow options{
        .name = "Form3",
        .caption = "Purgo",
        .clientWidth = 4905,
        .clientHeight = 3195,
        .backColor = kWindow,
        .font = bold,
        .icon = std::nullopt,
        .pointer = Pointer::Default,
        .movable = true,
        .flat = true,
        .controls =
            {
                {.kind = ControlKind::Frame,
                 .name = "Frame1",
                 .container = "",
                 .left = 105,
                 .top = 120,
                 .width = 4695,
                 .height = 2415,
                 .windowLeft = 105,
                 .windowTop = 120,
                 .caption = "OPTIONS",
                 .font = bold,
                 .foreColor = kWindowText,
                 .backColor = kWindow,
                 .tabIndex = 7},
                checkBox("Check1", "Frame1", 120, 360, 225, 480, 2, "Empty Recycle Bin automagically at Shutdown"),
                checkBox("Check2", "", 225, 840, 225, 840, 3, "Don't show Kibbo when emptying the Recycle Bin"),
                checkBox("Check3", "", 225, 1200, 225, 1200, 4, "Don't show splash screen at startup"),
                checkBox("Check5", "", 225, 1560, 225, 1560, 5, "Hide system tray icon"),
                {.kind = ControlKind::Label,
                 .name = "Label1",
                 .container = "Frame1",
                 .left = 120,
                 .top = 1920,
                 .width = 4455,
                 .height = 255,
                 .windowLeft = 225,
                 .windowTop = 2040,
                 .caption = "Click here for free tech support or more info on Purgo",
                 .font = Font{"Tahoma", 8.25f, 400, false, true, false, 0},
                 .foreColor = kActiveCaption,
                 .transparent = true,
                 .alignment = Alignment::Center,
                 .tabIndex = 8},
                button("Command1", 120, 6, "&Save Settings", false),
                button("Command2", 1680, 0, "&DONE", true),
                button("Command3", 3240, 1, "&Unload Purgo", false),
            },
        .drawnAbove = {{"Check2", "Frame1"}, {"Check3", "Frame1"}, {"Check5", "Frame1"}},
        .focusOrder = Names{"Command2", "Command3", "Check1", "Check2", "Check3", "Check5", "Command1"},
        .initialize = true,
        .activate = false,
        .unload = false,
        .clicks = {"Check1", "Check2", "Check3", "Check5", "Command1", "Command2", "Command3", "Label1"},
        .mouseMoves = {},
    };
    ExpectWindow(options, Form3::Load, Form3::Layout());
}

}  // namespace
