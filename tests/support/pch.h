#pragma once

#include <QtCore>
#include <QtGui>
#include <QtTest>
#include <QtWidgets>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/qt_printers.h"
