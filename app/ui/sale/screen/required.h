#pragma once

#include <QtGlobal>

#include <functional>
#include <type_traits>
#include <utility>

// An operation a screen cannot work without. It has no empty default, so a struct of them whose
// initialiser leaves one out does not compile; an empty function handed over on purpose stops at
// the hand-over.
template <typename Signature> class Required final
{
public:
    Required() = delete;
    // NOLINTNEXTLINE(google-explicit-constructor): given as a plain lambda in designated initialisers
    template <typename Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, Required>) Required(Callable callable)
        : _function(std::move(callable))
    {
        Q_ASSERT_X(static_cast<bool>(_function), "Required", "an operation every sale needs was left empty");
    }

    template <typename... Arguments> decltype(auto) operator()(Arguments &&...arguments) const
    {
        return _function(std::forward<Arguments>(arguments)...);
    }

    const std::function<Signature> &function() const { return _function; }

private:
    std::function<Signature> _function;
};
