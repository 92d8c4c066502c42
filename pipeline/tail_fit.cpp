#include "pipeline/tail_fit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

namespace varnock {

namespace {

/// Shapes within this of 0 are the exponential tail (the limit of the GPD).
constexpr double kExponentialShape = 1e-12;

/// The GPD log-likelihood of `y` maximised over the shape for a given
/// theta = shape / scale: the shape is then mean(log(1 + theta y)) and the
/// log-likelihood -n log(shape / theta) - n (1 + shape). Minus infinity
/// where theta leaves the support or the shape its allowed range.
double profileLogLikelihood(std::span<const double> y, double theta, double mean, double& shape, double& scale) {
    const auto n = static_cast<double>(y.size());
    if (theta == 0) {
        shape = 0;
        scale = mean;
        return -n * std::log(mean) - n;
    }
    double sum = 0;
    for (double v : y) {
        const double t = theta * v;
        if (!(t > -1)) return -std::numeric_limits<double>::infinity();
        sum += std::log1p(t);
    }
    shape = sum / n;
    scale = shape / theta;
    if (!(shape >= -1) || !(scale > 0) || !std::isfinite(scale)) return -std::numeric_limits<double>::infinity();
    return -n * std::log(scale) - n * (1 + shape);
}

/// Uniform on (0, 1) from a 64-bit draw: never 0 or 1, so logarithms and
/// powers of it stay finite.
double openUniform(std::mt19937_64& generator) {
    return (static_cast<double>(generator() >> 11) + 0.5) * 0x1.0p-53;
}

double standardNormal(std::mt19937_64& generator) {
    const double u = openUniform(generator), v = openUniform(generator);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
}

double gpdDraw(const Gpd& gpd, std::mt19937_64& generator) {
    const double u = openUniform(generator);
    if (std::abs(gpd.shape) < kExponentialShape) return -gpd.scale * std::log(u);
    return gpd.scale / gpd.shape * std::expm1(-gpd.shape * std::log(u));
}

/// Lower-tail standard normal quantile: Acklam's rational approximation
/// (relative error below 1.2e-9), then two Halley steps on erfc, which
/// bring it to double precision.
double lowerNormalQuantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01,  -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    constexpr double low = 0.02425;
    double x = 0;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - low) {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * std::log1p(-p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    for (int step = 0; step < 2; ++step) {
        const double e = 0.5 * std::erfc(-x / std::numbers::sqrt2) - p;
        const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
        x -= u / (1 + x * u / 2);
    }
    return x;
}

}  // namespace

double gpdSurvival(const Gpd& gpd, double y) {
    if (y <= 0) return 1;
    if (std::abs(gpd.shape) < kExponentialShape) return std::exp(-y / gpd.scale);
    const double t = gpd.shape * y / gpd.scale;
    if (t <= -1) return 0;
    return std::exp(-std::log1p(t) / gpd.shape);
}

bool fitGpd(std::span<const double> exceedances, Gpd& fitted) {
    if (exceedances.size() < 2) return false;
    double sum = 0, largest = 0;
    for (double v : exceedances) {
        if (!(v >= 0) || !std::isfinite(v)) return false;
        sum += v;
        largest = std::max(largest, v);
    }
    const double mean = sum / static_cast<double>(exceedances.size());
    if (!(largest > 0)) return false;
    // theta = shape / scale runs from -1/largest (the support's edge) up;
    // the grid is logarithmic on both sides of 0 so that light, exponential
    // and heavy tails are all reached.
    std::vector<double> thetas{0.0};
    for (int i = 0; i <= 80; ++i) thetas.push_back(std::pow(10.0, -5 + 9.0 * i / 80) / mean);
    for (int i = 0; i <= 60; ++i) {
        thetas.push_back(-std::min(std::pow(10.0, -5 + 5.0 * i / 60), 1 - 1e-9) / largest);
    }
    std::sort(thetas.begin(), thetas.end());
    double shape = 0, scale = 0;
    auto value = [&](double theta) { return profileLogLikelihood(exceedances, theta, mean, shape, scale); };
    std::size_t best = 0;
    double bestValue = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < thetas.size(); ++i) {
        const double v = value(thetas[i]);
        if (v > bestValue) {
            bestValue = v;
            best = i;
        }
    }
    if (!std::isfinite(bestValue)) return false;
    // Golden-section search between the best grid point's neighbours.
    double lo = thetas[best == 0 ? 0 : best - 1], hi = thetas[std::min(best + 1, thetas.size() - 1)];
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
    double f1 = value(x1), f2 = value(x2);
    for (int i = 0; i < 100 && hi - lo > 1e-12 * std::max(std::abs(lo), std::abs(hi)); ++i) {
        if (f1 < f2) {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + ratio * (hi - lo);
            f2 = value(x2);
        } else {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - ratio * (hi - lo);
            f1 = value(x1);
        }
    }
    double theta = thetas[best];
    if (std::max(f1, f2) > bestValue) theta = f1 >= f2 ? x1 : x2;
    if (!std::isfinite(value(theta))) return false;
    fitted.shape = shape;
    fitted.scale = scale;
    return true;
}

bool fitTail(std::span<const double> values, long long tailSize, int bootstrapReplicates, std::uint64_t seed,
             TailFit& fit) {
    const auto n = static_cast<long long>(values.size());
    if (tailSize < 2 || n <= tailSize) return false;
    std::vector<double> sorted(values.begin(), values.end());
    const auto cut = sorted.begin() + tailSize + 1;
    std::partial_sort(sorted.begin(), cut, sorted.end(), std::greater<>());
    fit = TailFit{};
    fit.sampleSize = n;
    // A largest value that repeats is an atom at the top of the sample (in
    // a null of genomes, chance sharing of a whole chromosome), which no
    // continuous tail describes: a fit would put probability beyond it.
    if (sorted[0] == sorted[1]) return false;
    fit.threshold = (sorted[static_cast<std::size_t>(tailSize - 1)] + sorted[static_cast<std::size_t>(tailSize)]) / 2;
    std::vector<double> exceedances;
    for (auto it = sorted.begin(); it != cut; ++it) {
        if (*it > fit.threshold) exceedances.push_back(*it - fit.threshold);
    }
    fit.exceedances = static_cast<long long>(exceedances.size());
    // Ties at the threshold leave fewer exceedances than asked; a handful
    // say nothing about a tail's shape.
    if (fit.exceedances < std::min<long long>(tailSize, 10) || !fitGpd(exceedances, fit.gpd)) return false;
    std::mt19937_64 generator(seed);
    const auto m = static_cast<double>(fit.exceedances);
    const double spread = std::sqrt(m * (1 - m / static_cast<double>(n)));
    std::vector<double> drawn;
    for (int b = 0; b < bootstrapReplicates; ++b) {
        const long long count = std::clamp(std::llround(m + spread * standardNormal(generator)), 2LL, n);
        drawn.resize(static_cast<std::size_t>(count));
        for (double& y : drawn) y = gpdDraw(fit.gpd, generator);
        TailFit::Replicate replicate;
        replicate.exceedances = count;
        if (fitGpd(drawn, replicate.gpd)) fit.bootstrap.push_back(replicate);
    }
    return true;
}

TailProbability tailProbability(const TailFit& fit, double x) {
    auto probability = [&](long long exceedances, const Gpd& gpd) {
        return static_cast<double>(exceedances) / static_cast<double>(fit.sampleSize) *
               gpdSurvival(gpd, x - fit.threshold);
    };
    TailProbability out;
    out.p = out.low = out.high = probability(fit.exceedances, fit.gpd);
    if (fit.bootstrap.empty()) return out;
    std::vector<double> replicates;
    replicates.reserve(fit.bootstrap.size());
    for (const auto& r : fit.bootstrap) replicates.push_back(probability(r.exceedances, r.gpd));
    std::sort(replicates.begin(), replicates.end());
    const double last = static_cast<double>(replicates.size() - 1);
    out.low = replicates[static_cast<std::size_t>(std::llround(0.025 * last))];
    out.high = replicates[static_cast<std::size_t>(std::llround(0.975 * last))];
    return out;
}

double upperNormalQuantile(double p) { return -lowerNormalQuantile(p); }

}  // namespace varnock
