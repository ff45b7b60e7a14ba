#pragma once

#include <QtCore>
#include <QtGui>
#include <QtWidgets>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
