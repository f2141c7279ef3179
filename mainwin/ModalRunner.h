#pragma once
// The main window's dialogs use the program's one modal runner.
#include "core/ModalRunner.h"
