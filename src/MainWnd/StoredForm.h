#pragma once
// The stored form of TMainForm as one table: a row per control, in control
// order, with its name, its place from the shared layout, its stored settings,
// the pictures it takes, the member it fills and its click handler.
#include "MainWnd/Layout.h"

#include <QRect>
#include <QRgb>

#include <span>
#include <variant>

class QObject;
class QWidget;
class TALProgressBar;
class TImage;
class TImgBtn;
class TLabel;
class TMainForm;

// The member a control fills; its type also says which control to create.
using ControlMember = std::variant<TImage *TMainForm::*, TALProgressBar *TMainForm::*, TImgBtn *TMainForm::*,
                                   TLabel *TMainForm::*, QWidget *TMainForm::*>;

struct StoredControl {
    const char *name;
    ControlMember member;
    QRect place;
    int tag = 0;
    bool visible = true;
    bool enabled = true;
    void (TMainForm::*click)(QObject *) = nullptr;  // buttons
    // Buttons lettered in the interface language take their looks from the
    // image pack; every other picture is stored as "<name>.<Property>".
    const layout::PackLooks *pack_looks = nullptr;
    QRgb font_colour = 0;       // labels
    const char *caption = "";   // labels
};

std::span<const StoredControl> stored_controls();
