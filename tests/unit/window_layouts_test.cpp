// The three windows as the user must see them: every field of every window and control the program loads,
// with what follows from them (each control's place in the window's client area and in pixels at 96 dpi,
// which control is drawn over which, the focus order, the handlers each window has, the preference each
// option's box stores), written out and compared exactly with tests/support/window_layouts.golden. The other
// tests look controls up by name in that file. After a change of a layout, rewrite it with
//   PURGO_UPDATE_GOLDEN=1 build/tests/unit_tests --gtest_filter='WindowLayoutTest.*'
// and read the difference before committing it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/form2.h"
#include "app/form3.h"
#include "tests/unit/program_test.h"
#include "windows/form1.h"
#include "windows/form2.h"
#include "windows/form3.h"

namespace {

using forms::ControlKind;
using forms::ControlLayout;
using forms::FormLayout;

constexpr int kTwipsPerPixel = 15;  // 96 dpi

std::string KindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::PictureBox:
            return "picture box";
        case ControlKind::Label:
            return "label";
        case ControlKind::Frame:
            return "frame";
        case ControlKind::CheckBox:
            return "check box";
        case ControlKind::CommandButton:
            return "command button";
    }
    return "?";
}

std::string PictureName(forms::Picture picture) {
    switch (picture) {
        case forms::Picture::None:
            return "none";
        case forms::Picture::ProgramIcon:
            return "program icon";
        case forms::Picture::SplashPicture:
            return "splash picture";
        case forms::Picture::KibboPicture:
            return "Kibbo picture";
    }
    return "?";
}

std::string ColorName(const std::optional<forms::Color>& color) {
    if (!color) return "the kind's own";
    if (!color->system) {
        return "rgb " + std::to_string(color->red) + " " + std::to_string(color->green) + " " +
               std::to_string(color->blue);
    }
    const char* name = color->index == forms::COLOR_ACTIVECAPTION ? "COLOR_ACTIVECAPTION"
                       : color->index == forms::COLOR_WINDOW      ? "COLOR_WINDOW"
                       : color->index == forms::COLOR_WINDOWTEXT  ? "COLOR_WINDOWTEXT"
                       : color->index == forms::COLOR_BTNFACE     ? "COLOR_BTNFACE"
                       : color->index == forms::COLOR_BTNTEXT     ? "COLOR_BTNTEXT"
                                                                  : "system";
    return std::string(name) + " (" + std::to_string(color->index) + ")";
}

std::string FontName(const forms::Font& font) {
    std::ostringstream out;
    out << font.face << ", " << font.points << " pt, weight " << font.weight;
    if (font.italic) out << ", italic";
    if (font.underline) out << ", underline";
    if (font.strikeout) out << ", strikeout";
    out << ", character set " << font.charset;
    return out.str();
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

std::string Joined(const std::vector<std::string>& words, const char* separator = " ") {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : separator) + w;
    return out;
}

int Pixels(int twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel)); }

const ControlLayout* Find(const FormLayout& layout, const std::string& name) {
    for (const auto& c : layout.controls)
        if (c.name == name) return &c;
    return nullptr;
}

// The control's top-left corner in the window's client area, through its container.
std::pair<int, int> InWindow(const FormLayout& layout, const ControlLayout& c) {
    int left = c.left, top = c.top;
    if (const ControlLayout* frame = Find(layout, c.container)) {
        left += frame->left;
        top += frame->top;
    }
    return {left, top};
}

bool TakesFocus(ControlKind kind) {
    return kind == ControlKind::PictureBox || kind == ControlKind::CheckBox || kind == ControlKind::CommandButton;
}

bool Overlap(const ControlLayout& a, const ControlLayout& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// Among the window's own children, each control lies above those created before it.
std::vector<std::string> DrawnAbove(const FormLayout& layout) {
    std::vector<std::string> pairs;
    const auto& cs = layout.controls;
    for (std::size_t upper = 1; upper < cs.size(); ++upper)
        for (std::size_t lower = 0; lower < upper; ++lower)
            if (cs[upper].container.empty() && cs[lower].container.empty() && Overlap(cs[upper], cs[lower]))
                pairs.push_back(cs[upper].name + " over " + cs[lower].name);
    return pairs;
}

std::vector<std::string> FocusOrder(const FormLayout& layout) {
    std::vector<const ControlLayout*> focusable;
    for (const auto& c : layout.controls)
        if (TakesFocus(c.kind)) focusable.push_back(&c);
    std::stable_sort(focusable.begin(), focusable.end(), [](auto* a, auto* b) { return a->tabIndex < b->tabIndex; });
    std::vector<std::string> order;
    for (const auto* c : focusable) order.push_back(c->name);
    return order;
}

std::vector<std::string> Keys(const auto& map) {
    std::vector<std::string> out;
    for (const auto& [key, handler] : map)
        if (handler) out.push_back(key);
    return out;
}

const Form3::Option* OptionOfBox(const FormLayout& layout, const std::string& box) {
    if (layout.name != "Form3") return nullptr;
    for (const auto& option : Form3::kOptions)
        if (option.box == box) return &option;
    return nullptr;
}

// Loads the window on the fake run time (which keeps the handlers) and writes it out.
void Describe(std::ostream& out, void (*load)(), const FormLayout& layout) {
    load();
    const forms::FormHandlers& handlers =
        fake::State().forms.at(static_cast<std::size_t>(fake::FormNamed(layout.name) - 1)).handlers;
    std::vector<std::string> events;
    if (handlers.initialize) events.push_back("initialize");
    if (handlers.activate) events.push_back("activate");
    if (handlers.unload) events.push_back("unload");

    out << "\n[" << layout.name << "]\n";
    out << "caption = " << layout.caption << "\n";
    out << "client = " << layout.clientWidth << " " << layout.clientHeight << "\n";
    out << "pixels = " << Pixels(layout.clientWidth) << "x" << Pixels(layout.clientHeight) << "\n";
    out << "back color = " << ColorName(layout.backColor) << "\n";
    out << "font = " << FontName(layout.font) << "\n";
    out << "icon = " << PictureName(layout.icon) << "\n";
    out << "pointer = " << (layout.pointer == forms::Pointer::Hourglass ? "hourglass" : "default") << "\n";
    out << "movable = " << YesNo(layout.movable) << "\n";
    out << "flat = " << YesNo(layout.flat) << "\n";
    std::vector<std::string> names;
    for (const auto& c : layout.controls) names.push_back(c.name);
    out << "controls = " << Joined(names) << "\n";
    out << "drawn above = " << Joined(DrawnAbove(layout), ", ") << "\n";
    out << "focus order = " << Joined(FocusOrder(layout)) << "\n";
    out << "events = " << Joined(events) << "\n";
    out << "clicks = " << Joined(Keys(handlers.click)) << "\n";
    out << "mouse moves = " << Joined(Keys(handlers.mouseMove)) << "\n";
    if (layout.name == "Form3") {
        std::vector<std::string> boxes;
        for (const auto& option : Form3::kOptions) boxes.emplace_back(option.box);
        out << "options = " << Joined(boxes) << "\n";
    }

    for (const auto& c : layout.controls) {
        const auto [left, top] = InWindow(layout, c);
        out << "\n[" << layout.name << "." << c.name << "]\n";
        out << "kind = " << KindName(c.kind) << "\n";
        out << "container = " << c.container << "\n";
        out << "place = " << c.left << " " << c.top << " " << c.width << " " << c.height << "\n";
        out << "in window = " << left << " " << top << "\n";
        out << "pixels = " << Pixels(left) << " " << Pixels(top) << " " << Pixels(c.width) << " " << Pixels(c.height)
            << "\n";
        out << "caption = " << c.caption << "\n";
        if (const Form3::Option* option = OptionOfBox(layout, c.name)) out << "stores = " << option->key << "\n";
        out << "font = " << FontName(c.font.value_or(layout.font)) << (c.font ? "" : " (the window's)") << "\n";
        out << "fore color = " << ColorName(c.foreColor) << "\n";
        out << "back color = " << ColorName(c.backColor) << "\n";
        out << "transparent = " << YesNo(c.transparent) << "\n";
        out << "alignment = " << (c.alignment == forms::Alignment::Center ? "centre" : "left") << "\n";
        out << "tab index = " << c.tabIndex << "\n";
        out << "default = " << YesNo(c.isDefault) << "\n";
        out << "picture = " << PictureName(c.picture) << "\n";
        out << "auto size = " << YesNo(c.autoSize) << "\n";
        out << "tool tip = " << c.toolTip << "\n";
    }
}

std::string Golden() {
    std::ifstream in(PURGO_WINDOW_LAYOUTS_GOLDEN, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that only one side has, "-" before the old side's, "+" before the new side's, each with its number.
std::string Difference(const std::string& oldText, const std::string& newText) {
    const auto a = Lines(oldText), b = Lines(newText);
    // Longest common subsequence, from the ends.
    std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::ostringstream out;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i, ++j;
        } else if (j == b.size() || (i < a.size() && common[i + 1][j] >= common[i][j + 1])) {
            out << "-" << i + 1 << ": " << a[i] << "\n";
            ++i;
        } else {
            out << "+" << j + 1 << ": " << b[j] << "\n";
            ++j;
        }
    }
    return out.str();
}

using WindowLayoutTest = ProgramTest;

TEST_F(WindowLayoutTest, TheWindowsAreAsTheGoldenFileHasThem) {
    std::ostringstream out;
    out << "# The program's windows as the user sees them, written by the unit test WindowLayoutTest from the\n"
           "# program's own layouts and compared with them exactly: do not edit by hand (the test says how to\n"
           "# rewrite it). Sizes and places are in twips; \"pixels\" are at 96 dpi in the window's client area.\n";
    Describe(out, Form1::Load, Form1::Layout());
    Describe(out, Form2::Load, Form2::Layout());
    Describe(out, Form3::Load, Form3::Layout());
    std::string text = out.str();
    for (std::size_t at; (at = text.find(" = \n")) != std::string::npos;) text.replace(at, 4, " =\n");
    if (const char* update = std::getenv("PURGO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(PURGO_WINDOW_LAYOUTS_GOLDEN, std::ios::binary) << text;
    }
    const std::string golden = Golden();
    EXPECT_TRUE(text == golden) << "the windows differ from " << PURGO_WINDOW_LAYOUTS_GOLDEN
                                << " (- the file, + the program):\n"
                                << Difference(golden, text);
}

}  // namespace
