#pragma once

class FileSelectorPlugin;
enum class SiRights;
class QWidget;
class Register;

// The sales dashboard over the open register, its branches and, with a server, their sales, with
// the pending suggestions `rights` let its viewer see.
QWidget *panoramaPage(Register &reg, FileSelectorPlugin *files, SiRights rights);
