#pragma once

class FileSelectorPlugin;
class QWidget;
class Register;

// The sales dashboard over the open register, its branches and, with a server, their sales.
QWidget *panoramaPage(Register &reg, FileSelectorPlugin *files);
