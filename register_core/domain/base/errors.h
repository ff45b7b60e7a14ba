#pragma once

#include "domain/base/user_error.h"

// A value handed to an operation is out of its range (a division by zero, a negative amount).
class ArgumentError : public UserError
{
public:
    explicit ArgumentError(const QString &message)
        : UserError(message)
    {
    }
    ArgumentError(const QString &argumentName, const QString &message)
        : UserError(message)
        , _argumentName(argumentName)
    {
    }

    // The name of the offending argument, empty when the message says it all.
    const QString &argumentName() const { return _argumentName; }

private:
    QString _argumentName;
};

// The operation does not fit the current state (an unknown stored key, a closed record).
class StateError : public UserError
{
public:
    explicit StateError(const QString &message)
        : UserError(message)
    {
    }
};

// Outside data (JSON, a payload, a stored text) has the wrong shape; the message names the key.
class TypeError : public UserError
{
public:
    TypeError(const QString &key, const QString &message)
        : UserError(message)
        , _key(key)
    {
    }

    const QString &key() const { return _key; }

private:
    QString _key;
};

// An index or position outside a list (a cart line that does not exist).
class RangeError : public ArgumentError
{
public:
    using ArgumentError::ArgumentError;
};

// A kit cannot be saved or used as asked; the message says why.
class KitException : public UserError
{
public:
    using UserError::UserError;
};

// A department cannot be saved or used as asked; the message says why.
class DepartmentException : public UserError
{
public:
    using UserError::UserError;
};
