#pragma once
// The Qt window's side of the control table (Face/ControlTable.h): the member
// of TMainForm each row fills, and the handler each action calls.
#include "Face/ControlTable.h"
#include "MainWnd/Layout.h"

#include <variant>

class QObject;
class QWidget;
class TALProgressBar;
class TImage;
class TImgBtn;
class TLabel;
class TMainForm;

// The member a control fills; its type is the control the row's kind asks for.
using ControlMember = std::variant<TImage *TMainForm::*, TALProgressBar *TMainForm::*, TImgBtn *TMainForm::*,
                                   TLabel *TMainForm::*, QWidget *TMainForm::*>;

// The member of the control named by a row; throws std::logic_error for a row
// the window has no member for, or one of another kind.
ControlMember member_of(const face::ControlRow &row);
// The handler of an action; nullptr for none.
void (TMainForm::*handler_of(face::ControlAction action))(QObject *);
