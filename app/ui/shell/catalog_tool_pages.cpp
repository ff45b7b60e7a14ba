/*
 * Builds the departments screen from the register's department service, general margin, steps and
 * catalogue batch, returning it without a parent for the caller to own.
 */
#include "ui/shell/catalog_tool_pages.h"

#include "session/catalog_tools.h"
#include "session/register.h"
#include "ui/catalog_tools/departments_screen.h"

QWidget *departmentsPage(Register &reg)
{
    return new DepartmentsScreen({.service = departmentServiceFor(reg),
                                  .generalMargin = generalMarginOf(reg),
                                  .steps = reg.steps(),
                                  .batch = catalogBatchOf(reg)});
}
