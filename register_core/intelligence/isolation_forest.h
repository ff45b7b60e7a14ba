#pragma once

#include <cstdint>
#include <vector>

// A small, deterministic isolation forest: 100 trees on at most 64 points each, grown with its own
// generator seeded with 7, so one history always gives the same scores on every library.
class IsolationForest final
{
public:
    static constexpr int treeCount = 100;
    static constexpr std::size_t maxSample = 64;

    // `points` share one length; an empty list gives a forest that scores everything 2^(−1).
    static IsolationForest fit(const std::vector<std::vector<double>> &points);

    // In (0, 1]; higher is more anomalous.
    double score(const std::vector<double> &point) const;

    std::size_t sampleSize() const { return _sampleSize; }
    int heightLimit() const { return _heightLimit; }
    // The expected path length of an unsuccessful search among `n` points; 1 for 2 points or fewer.
    static double averagePath(std::size_t n);

private:
    // A leaf has feature −1 and split 0 and counts the points that reached it; a split sends a
    // value below `split` to `below`, others to `above` (indices in the tree's node list).
    struct Node
    {
        int feature = -1;
        double split = 0.0;
        std::size_t count = 0;
        std::size_t below = 0;
        std::size_t above = 0;
    };
    using Tree = std::vector<Node>;
    class Growth;

    double pathLength(const Tree &tree, const std::vector<double> &point) const;

    std::vector<Tree> _trees;
    std::size_t _sampleSize = 0;
    int _heightLimit = 0;
};

// splitmix64: a tiny generator whose sequence is the same everywhere, unlike the standard
// library's distributions.
class SplitMix64 final
{
public:
    explicit SplitMix64(std::uint64_t seed)
        : _state(seed)
    {
    }
    std::uint64_t next();
    // In [0, bound); bound above 0.
    std::size_t below(std::size_t bound);
    // In [0, 1), from the top 53 bits.
    double unit();

private:
    std::uint64_t _state;
};
