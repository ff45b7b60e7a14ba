#pragma once

class QWidget;
class Register;

// The departments screen over the open register, hosted by the shell without a back action.
QWidget *departmentsPage(Register &reg);
