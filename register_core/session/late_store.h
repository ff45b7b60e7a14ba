#pragma once

#include <functional>
#include <memory>

// A store made on its first read, with whatever it needs first (its tables, its registration). A
// making that fails leaves it unmade, so the next read tries again.
template <typename Store> class LateStore final
{
public:
    using Maker = std::function<std::unique_ptr<Store>()>;

    explicit LateStore(Maker make)
        : _make(std::move(make))
    {
    }
    LateStore(const LateStore &) = delete;
    LateStore &operator=(const LateStore &) = delete;

    Store &get()
    {
        if (!_made) {
            _made = _make();
        }
        return *_made;
    }
    bool isMade() const { return static_cast<bool>(_made); }

private:
    Maker _make;
    std::unique_ptr<Store> _made;
};

// The maker of a store whose tables its own `migrate` creates.
template <typename Store, typename... Arguments> std::unique_ptr<Store> makeMigrated(Arguments &&...arguments)
{
    auto made = std::make_unique<Store>(std::forward<Arguments>(arguments)...);
    made->migrate();
    return made;
}
