// Headers that nearly every translation unit of the project parses: built
// once as a precompiled header and reused by every library and program that
// draws: the one of the libraries below the screens, and Qt Widgets.
#pragma once

#include "cmake/pch/stelvane_core_pch.h"

#include <QWidget>
