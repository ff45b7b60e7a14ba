/*
 * Grows trees of random splits over shuffled samples and scores a point by how few splits set it
 * apart. `fit` hands each sample to a `Growth`, which fills one tree's node list; `score` then
 * averages the point's path length over the trees and scales it by the path expected for the
 * sample size. One seeded generator serves the shuffles and splits of the whole forest in turn, so
 * adding, dropping or reordering a draw changes the trees that follow.
 */
#include "intelligence/isolation_forest.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint64_t forestSeed = 7;
constexpr double eulerGamma = 0.5772156649;

} // namespace

std::uint64_t SplitMix64::next()
{
    std::uint64_t z = (_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31U);
}

std::size_t SplitMix64::below(std::size_t bound)
{
    return static_cast<std::size_t>(next() % bound);
}

double SplitMix64::unit()
{
    return static_cast<double>(next() >> 11U) * 0x1.0p-53;
}

// Grows one tree depth first, the lower side first, so the generator is consumed in one order.
class IsolationForest::Growth
{
public:
    Growth(SplitMix64 &random, int heightLimit, Tree &tree)
        : _random(random)
        , _heightLimit(heightLimit)
        , _tree(tree)
    {
    }

    std::size_t grow(const std::vector<const std::vector<double> *> &points, int depth)
    {
        // The node takes its place before its children, so the root is at index 0, where
        // `pathLength` starts. It stays a leaf unless a split replaces it below.
        const std::size_t index = _tree.size();
        _tree.push_back(Node{-1, 0.0, points.size(), 0, 0});
        if (depth >= _heightLimit || points.size() < 2) {
            return index;
        }
        const std::vector<double> &first = *points.front();
        std::vector<std::size_t> candidates;
        for (std::size_t f = 0; f < first.size(); ++f) {
            const bool differs = std::any_of(points.begin(), points.end(), [&](const std::vector<double> *p) {
                return (*p)[f] != first[f];
            });
            if (differs) {
                candidates.push_back(f);
            }
        }
        if (candidates.empty()) {
            return index;
        }
        const std::size_t feature = candidates[_random.below(candidates.size())];
        double lowest = first[feature];
        double highest = first[feature];
        for (const std::vector<double> *p : points) {
            lowest = std::min(lowest, (*p)[feature]);
            highest = std::max(highest, (*p)[feature]);
        }
        // A draw of 0 puts the split at the lowest value and leaves the lower side empty, which
        // then becomes a leaf counting 0 points.
        const double split = lowest + _random.unit() * (highest - lowest);
        std::vector<const std::vector<double> *> below;
        std::vector<const std::vector<double> *> above;
        for (const std::vector<double> *p : points) {
            ((*p)[feature] < split ? below : above).push_back(p);
        }
        const std::size_t belowIndex = grow(below, depth + 1);
        const std::size_t aboveIndex = grow(above, depth + 1);
        // Written through the index, because the recursive calls append to the list and may move
        // its nodes.
        _tree[index] = Node{static_cast<int>(feature), split, 0, belowIndex, aboveIndex};
        return index;
    }

private:
    SplitMix64 &_random;
    int _heightLimit;
    Tree &_tree;
};

IsolationForest IsolationForest::fit(const std::vector<std::vector<double>> &points)
{
    IsolationForest forest;
    SplitMix64 random(forestSeed);
    forest._sampleSize = std::min(points.size(), maxSample);
    // The depth at which a balanced tree could single out each point: 64 points give 6, 10 give 4,
    // and 0 or 1 give 1.
    forest._heightLimit = static_cast<int>(
        std::ceil(std::log2(static_cast<double>(std::max<std::size_t>(forest._sampleSize, 2)))));
    std::vector<const std::vector<double> *> shuffled;
    shuffled.reserve(points.size());
    forest._trees.reserve(treeCount);
    for (int t = 0; t < treeCount; ++t) {
        shuffled.clear();
        for (const std::vector<double> &point : points) {
            shuffled.push_back(&point);
        }
        // A Fisher–Yates shuffle from the end; the entries kept after it are a sample without
        // repeats.
        for (std::size_t k = shuffled.size(); k >= 2; --k) {
            std::swap(shuffled[k - 1], shuffled[random.below(k)]);
        }
        shuffled.resize(forest._sampleSize);
        Tree &tree = forest._trees.emplace_back();
        Growth(random, forest._heightLimit, tree).grow(shuffled, 0);
    }
    return forest;
}

double IsolationForest::averagePath(std::size_t n)
{
    if (n <= 2) {
        return 1.0;
    }
    // 64 points give about 7.47. For 2 the formula would give only about 0.15, hence the fixed 1
    // above.
    const double count = static_cast<double>(n);
    return 2.0 * (std::log(count - 1.0) + eulerGamma) - 2.0 * (count - 1.0) / count;
}

double IsolationForest::pathLength(const Tree &tree, const std::vector<double> &point) const
{
    double length = 0.0;
    const Node *node = &tree.front();
    while (node->feature >= 0) {
        const auto feature = static_cast<std::size_t>(node->feature);
        node = &tree[point[feature] < node->split ? node->below : node->above];
        length += 1.0;
    }
    // A leaf may still hold several points, so the splits they would have needed are estimated: 5
    // points at depth 6 count as about 8.33.
    return length + averagePath(node->count);
}

double IsolationForest::score(const std::vector<double> &point) const
{
    if (_trees.empty()) {
        return 0.5;
    }
    double total = 0.0;
    for (const Tree &tree : _trees) {
        total += pathLength(tree, point);
    }
    const double mean = total / static_cast<double>(_trees.size());
    // A mean path equal to the expected one scores 0.5, half of it about 0.71.
    return std::exp2(-mean / averagePath(_sampleSize));
}
