// Dialog templates as data: controls with ids, kinds, texts, styles and positions in dialog
// units. Dialog units convert to pixels with fixed base units 6 x 13 (x px = dlu * 6 / 4,
// y px = dlu * 13 / 8, rounded as MulDiv rounds), so a template gives the same pixels on every
// machine whatever fonts it has.
#pragma once

#include "platform/win_types.h"

#include <QFont>
#include <QRect>

#include <string>
#include <vector>

class QWidget;

namespace framework {

enum class ControlKind {
    Label,
    StaticText,
    Edit,
    CheckBox,
    Button,
    DefaultButton,
    GroupBox,
    ListBox,
    ComboBox,
    ListView,
    Spin,
    RadioButton,
    Picture
};

constexpr DWORD WS_VISIBLE_STYLE = 0x10000000;
constexpr DWORD WS_DISABLED_STYLE = 0x08000000;
constexpr DWORD ES_MULTILINE_STYLE = 0x0004;
constexpr DWORD ES_READONLY_STYLE = 0x0800;
constexpr DWORD LBS_SORT_STYLE = 0x0002;
constexpr DWORD LBS_NOSEL_STYLE = 0x4000;
// A picture that shows an icon (32 x 32); without it a picture shows its bitmap at the
// bitmap's own size, as the platform's bitmap control sizes itself.
constexpr DWORD SS_ICON_STYLE = 0x0003;
constexpr int IDC_STATIC = -1;
// Set on a list box that keeps its strings sorted.
constexpr const char* kSortedListProperty = "lbsSort";

struct DialogItem {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Label;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    bool hidden = false;
    DWORD style = 0;
    UINT resource = 0; // a picture's bitmap
};

struct DialogTemplate {
    UINT id = 0;
    int cx = 0, cy = 0; // dialog units
    std::string caption;
    std::vector<DialogItem> items;
};

// MulDiv: a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);
int DluToPixelsX(int dlu);
int DluToPixelsY(int dlu);
QRect DluToPixels(int x, int y, int cx, int cy);

// The templates' font, "MS Sans Serif" 8: a sans-serif face of the same widths where the
// desktop has one (Liberation Sans, Arimo, Nimbus Sans, Arial), at the pixel size the base
// units are made for.
QFont DialogFont();
// Builds the template's controls into parent, sized to the template; each control carries its
// id for GetDlgItem. A text that does not fit its control at the template's size is set in a
// narrower cut of the font rather than cut off.
void BuildDialog(const DialogTemplate& dialogTemplate, QWidget* parent);
// Gives a control created at run time its id.
void SetDlgCtrlID(QWidget* control, int id);
// The control with that id below dialog, or null.
QWidget* GetDlgItem(QWidget* dialog, int id);

} // namespace framework
