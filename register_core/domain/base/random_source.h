#pragma once

#include <cstddef>

// Random bytes for identifiers, salts and jitter; tests hand in a deterministic source.
class RandomSource
{
public:
    virtual ~RandomSource();
    virtual void fill(unsigned char *data, std::size_t size) = 0;
};

// The operating system's cryptographic generator, through OpenSSL, drawn at each request: nothing
// drawn ahead waits in our own memory.
class SecureRandomSource final : public RandomSource
{
public:
    void fill(unsigned char *data, std::size_t size) override;
};
