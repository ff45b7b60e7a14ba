#pragma once

#include "domain/base/user_error.h"

// Outside data (a file, a reply, a manifest) is not in the form it must have; the message says
// what is wrong with it.
class FormatError : public UserError
{
public:
    explicit FormatError(const QString &message)
        : UserError(message)
    {
    }
};
