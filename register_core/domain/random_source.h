#pragma once

#include <array>
#include <cstddef>
#include <mutex>

// Random bytes for identifiers, salts and jitter; tests hand in a deterministic source.
class RandomSource
{
public:
    virtual ~RandomSource();
    virtual void fill(unsigned char *data, std::size_t size) = 0;
};

// The operating system's cryptographic generator, through OpenSSL. Small requests (an id's ten
// bytes, a salt) are served from a block drawn ahead: every draw from OpenSSL costs a system call
// for its fork check, and a sale asks for several ids.
class SecureRandomSource final : public RandomSource
{
public:
    SecureRandomSource();
    ~SecureRandomSource() override;
    void fill(unsigned char *data, std::size_t size) override;

private:
    static constexpr std::size_t blockSize = 512;

    std::mutex _lock;
    std::array<unsigned char, blockSize> _block{};
    // Bytes of the block not handed out yet, at its end.
    std::size_t _left = 0;
};
