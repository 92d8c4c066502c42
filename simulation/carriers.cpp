/*
 * Computes exactly how a disease allele brought in by one founder may have spread through a
 * pedigree, given everyone's status. CarrierSampler first narrows each member's states from its
 * ancestry, then turns the family into factors and eliminates members one at a time, keeping each
 * product table. Its draw walks those tables backwards to pick a joint set of states. The
 * marginals come from rebuilding the sampler with one member pinned and comparing probabilities,
 * while a plain enumeration computes the same quantities without any elimination.
 */
#include "simulation/carriers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "state/errors.h"

namespace varnock {

namespace {

// One bit per state. A state is itself two bits, 1 for the allele from the father and 2 for the
// allele from the mother, so 0 is none and 3 is both.
constexpr std::uint8_t kAllStates = 0xF;

/// P(a parent in `state` passes the allele on, bit = 1, or not, bit = 0).
double transmission(int state, int bit) {
    const double passes = state == kCarriesNone ? 0.0 : state == kCarriesBoth ? 1.0 : 0.5;
    return bit ? passes : 1.0 - passes;
}

/// The bits a parent whose states are `mask` can pass on, as a mask (bit 0:
/// "nothing", bit 1: "the allele").
std::uint8_t passable(std::uint8_t mask) {
    // A mask of only "both" (0b1000) gives 2, the allele for certain; a mask of only "paternal"
    // (0b0010) gives 3, since either outcome is possible.
    std::uint8_t bits = 0;
    if (mask & 0b0111) bits |= 1;  // none, or one copy half the time
    if (mask & 0b1110) bits |= 2;  // one copy half the time, or both
    return bits;
}

/// Members in an order that puts parents first. Throws std::logic_error on
/// a loop of parents (the pedigree readers refuse those).
std::vector<int> parentsFirst(const CarrierFamily& family) {
    const std::size_t n = family.phenotype.size();
    std::vector<int> order;
    order.reserve(n);
    std::vector<std::uint8_t> mark(n, 0);  // 0 new, 1 on the stack, 2 placed
    for (std::size_t start = 0; start < n; ++start) {
        if (mark[start]) continue;
        // A depth-first walk with its own stack, so a deep pedigree cannot exhaust the call stack.
        // Each entry holds a member and how many of its parents have been looked at.
        std::vector<std::pair<int, int>> stack{{static_cast<int>(start), 0}};
        mark[start] = 1;
        while (!stack.empty()) {
            // These names refer into the stack's storage. The emplace_back below may move that
            // storage, so neither is used again after it in the same round.
            auto& [member, next] = stack.back();
            const int parents[2] = {family.father[static_cast<std::size_t>(member)],
                                    family.mother[static_cast<std::size_t>(member)]};
            if (next < 2) {
                const int parent = parents[next++];
                if (parent < 0) continue;
                const auto p = static_cast<std::size_t>(parent);
                // A parent still on the stack is waiting for this very member, so no parents-first
                // order exists.
                if (mark[p] == 1) throw std::logic_error("carrier sampler: a member is its own ancestor");
                if (mark[p] == 0) {
                    mark[p] = 1;
                    stack.emplace_back(parent, 0);
                }
                continue;
            }
            // Both parents are placed by now, which is what lets later passes read parents'
            // results without checking.
            mark[static_cast<std::size_t>(member)] = 2;
            order.push_back(member);
            stack.pop_back();
        }
    }
    return order;
}

/// The states each member can take given its ancestry, its own status and
/// `allowed`, computed parents first. A state is kept when the member's
/// status has positive probability in it and its parents' kept states can
/// produce it.
std::vector<std::uint8_t> reachableStates(const CarrierFamily& family, double penetrance, double phenocopy,
                                          const std::vector<std::uint8_t>& allowed) {
    const std::size_t n = family.phenotype.size();
    std::vector<std::uint8_t> mask(n, 0);
    for (const int member : parentsFirst(family)) {
        const auto i = static_cast<std::size_t>(member);
        std::uint8_t states = 0;
        if (family.father[i] < 0) {
            // A founder's state is fixed, not drawn: the carrier has a single copy, recorded as
            // paternal by convention, and other founders have none.
            states = i == family.carrier ? 1u << kCarriesPaternal : 1u << kCarriesNone;
        } else {
            // Information flows only from parents to children here. A child's status does not
            // narrow its parents, so masks that are all non-empty do not yet prove that the
            // statuses fit together.
            const std::uint8_t fromFather = passable(mask[static_cast<std::size_t>(family.father[i])]);
            const std::uint8_t fromMother = passable(mask[static_cast<std::size_t>(family.mother[i])]);
            for (int s = 0; s < kCarrierStates; ++s) {
                // The low bit of s must be something the father can pass on and the high bit
                // something the mother can. State 2, for instance, needs "nothing" from the father
                // and "the allele" from the mother.
                if ((fromFather >> (s & 1) & 1) && (fromMother >> (s >> 1) & 1)) states |= 1u << s;
            }
        }
        if (!allowed.empty()) states &= allowed[i];
        for (int s = 0; s < kCarrierStates; ++s) {
            // With penetrance 1, an unaffected member loses its three carrier states and keeps at
            // most "none".
            if (phenotypeLikelihood(family.phenotype[i], s != kCarriesNone, penetrance, phenocopy) <= 0.0) {
                states &= static_cast<std::uint8_t>(~(1u << s));
            }
        }
        mask[i] = states;
    }
    return mask;
}

}  // namespace

// The model is dominant: one copy counts the same as two. With penetrance 0.8 a carrier is
// affected with 0.8 and unaffected with 0.2; an unknown status gives 1 and so has no influence.
double phenotypeLikelihood(Phenotype phenotype, bool carrier, double penetrance, double phenocopy) {
    const double affected = carrier ? penetrance : phenocopy;
    switch (phenotype) {
        case Phenotype::Affected: return affected;
        case Phenotype::Unaffected: return 1.0 - affected;
        case Phenotype::Unknown: return 1.0;
    }
    return 1.0;
}

// Builds the tables by variable elimination. Each step multiplies the factors that mention one
// member, stores the product for draw(), sums that member out and puts the result back as a new
// factor. When every member is gone, the accumulated logarithm is that of the probability of all
// the statuses (and of `allowed`, if given).
CarrierSampler::CarrierSampler(const CarrierFamily& family, double penetrance, double phenocopy,
                               const std::vector<std::uint8_t>& allowed) {
    const std::size_t n = family.phenotype.size();
    if (family.father.size() != n || family.mother.size() != n || (n > 0 && family.carrier >= n)) {
        throw std::logic_error("carrier sampler: inconsistent family");
    }
    reachable_ = reachableStates(family, penetrance, phenocopy, allowed);
    // Tables are indexed by position in a member's domain, not by state. A domain of {0, 2} has
    // size 2 and its index 1 means state 2, so impossible states take up no room.
    domains_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (int s = 0; s < kCarrierStates; ++s) {
            if (reachable_[i] >> s & 1) domains_[i].push_back(s);
        }
        if (domains_[i].empty()) possible_ = false;
    }
    if (!possible_) {
        // An empty domain settles the matter, and the table building below relies on domains with
        // at least one entry.
        logProbability_ = -std::numeric_limits<double>::infinity();
        return;
    }

    // One factor per member: its status given its state, times the
    // probability of its state given its parents' (founders: fixed).
    std::vector<Factor> factors;
    // There is one factor per member plus at most one message per elimination, so 2n is enough.
    factors.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        Factor f;
        // The set keeps the scope sorted and free of duplicates, which the binary searches over
        // members depend on.
        std::set<int> scope{static_cast<int>(i)};
        if (family.father[i] >= 0) {
            scope.insert(family.father[i]);
            scope.insert(family.mother[i]);
        }
        f.members.assign(scope.begin(), scope.end());
        std::size_t size = 1;
        for (int m : f.members) {
            f.sizes.push_back(domains_[static_cast<std::size_t>(m)].size());
            size *= f.sizes.back();
        }
        f.values.resize(size);
        // Counts through the table like an odometer, last member fastest. With sizes 2 and 3,
        // entry 4 has digits (1, 1), as 1 * 3 + 1 = 4. Strides elsewhere must follow the same
        // order.
        std::vector<std::size_t> digit(f.members.size(), 0);
        for (std::size_t e = 0; e < size; ++e) {
            auto stateOf = [&](int member) {
                const auto at = static_cast<std::size_t>(
                    std::lower_bound(f.members.begin(), f.members.end(), member) - f.members.begin());
                return domains_[static_cast<std::size_t>(member)][digit[at]];
            };
            const int s = stateOf(static_cast<int>(i));
            double value = phenotypeLikelihood(family.phenotype[i], s != kCarriesNone, penetrance, phenocopy);
            if (family.father[i] >= 0) {
                // For an affected child in state 1 with penetrance 0.8, a one-copy father and a
                // mother without the allele, the entry is 0.8 * 0.5 * 1 = 0.4.
                value *= transmission(stateOf(family.father[i]), s & 1) *
                         transmission(stateOf(family.mother[i]), s >> 1);
            }
            f.values[e] = value;
            for (std::size_t d = digit.size(); d-- > 0;) {
                if (++digit[d] < f.sizes[d]) break;
                digit[d] = 0;
            }
        }
        factors.push_back(std::move(f));
    }

    // The interaction graph: members that share a factor.
    std::vector<std::set<int>> neighbours(n);
    for (const Factor& f : factors) {
        for (int a : f.members) {
            for (int b : f.members) {
                if (a != b) neighbours[static_cast<std::size_t>(a)].insert(b);
            }
        }
    }
    // Entries are added but not removed, so a reader has to skip factors that are no longer
    // active.
    std::vector<std::vector<std::size_t>> holding(n);  // factors that mention each member
    for (std::size_t k = 0; k < factors.size(); ++k) {
        for (int m : factors[k].members) holding[static_cast<std::size_t>(m)].push_back(k);
    }

    // Greedy min-fill, ties broken by the size of the factor the elimination
    // builds, then by member index. Scores change only near an eliminated
    // member, so only those are worked out again.
    struct Score {
        std::size_t fill = 0;
        // A double, because the product of many domain sizes could overflow an integer before the
        // limit is checked.
        double size = 0;
    };
    std::vector<Score> score(n);
    auto rescore = [&](std::size_t v) {
        Score s;
        s.size = static_cast<double>(domains_[v].size());
        // Fill counts the pairs of neighbours not linked yet, which eliminating v would link.
        // Three neighbours with no links among them give a fill of 3.
        for (auto a = neighbours[v].begin(); a != neighbours[v].end(); ++a) {
            s.size *= static_cast<double>(domains_[static_cast<std::size_t>(*a)].size());
            for (auto b = std::next(a); b != neighbours[v].end(); ++b) {
                if (!neighbours[static_cast<std::size_t>(*a)].count(*b)) ++s.fill;
            }
        }
        score[v] = s;
    };
    for (std::size_t v = 0; v < n; ++v) rescore(v);
    std::vector<bool> done(n, false);
    order_.reserve(n);
    eliminated_.reserve(n);
    for (std::size_t step = 0; step < n; ++step) {
        std::size_t best = n;
        for (std::size_t v = 0; v < n; ++v) {
            if (done[v]) continue;
            // Strict comparisons leave the earlier member in place on a full tie, so the order is
            // the same on each run with the same family.
            if (best == n || score[v].fill < score[best].fill ||
                (score[v].fill == score[best].fill && score[v].size < score[best].size)) {
                best = v;
            }
        }
        const std::size_t v = best;
        // Tested before the product is allocated, since the table's size can grow exponentially
        // with the number of members in the clique.
        if (score[v].size > static_cast<double>(kLargestCarrierFactor)) {
            const std::string member = v < family.ids.size() ? "'" + family.ids[v] + "'" : std::to_string(v + 1);
            throw Error("the pedigree is too entangled to draw its carriers exactly: eliminating member " + member +
                        " would build a factor of " +
                        std::to_string(static_cast<long long>(score[v].size)) + " entries (at most " +
                        std::to_string(kLargestCarrierFactor) + "); expected fewer overlapping marriage loops");
        }

        // The product of every factor that mentions v, over v's clique.
        Factor product;
        std::set<int> scope{static_cast<int>(v)};
        std::vector<std::size_t> parts;
        for (std::size_t k : holding[v]) {
            if (!factors[k].active) continue;
            parts.push_back(k);
            scope.insert(factors[k].members.begin(), factors[k].members.end());
        }
        product.members.assign(scope.begin(), scope.end());
        std::size_t size = 1;
        for (int m : product.members) {
            product.sizes.push_back(domains_[static_cast<std::size_t>(m)].size());
            size *= product.sizes.back();
        }
        product.values.assign(size, 1.0);
        cost_.largestFactor = std::max(cost_.largestFactor, size);
        // The width leaves out the eliminated member itself, so a product over three members
        // counts as 2.
        cost_.width = std::max(cost_.width, product.members.size() - 1);
        // Each part's stride per position of the product's scope.
        std::vector<std::vector<std::size_t>> strides;
        for (std::size_t k : parts) {
            const Factor& f = factors[k];
            // A stride of 0 marks a member the part does not mention, so its digit has no effect
            // on the part's index. For a product over members 1, 4, 7 and a part over 1 and 7 with
            // sizes 2 and 3, the strides are 3, 0, 1, and digits (1, 2, 2) read the part's entry
            // 5.
            std::vector<std::size_t> stride(product.members.size(), 0);
            std::size_t step = 1;
            for (std::size_t d = f.members.size(); d-- > 0;) {
                const auto at = static_cast<std::size_t>(
                    std::lower_bound(product.members.begin(), product.members.end(), f.members[d]) -
                    product.members.begin());
                stride[at] = step;
                step *= f.sizes[d];
            }
            strides.push_back(std::move(stride));
        }
        std::vector<std::size_t> digit(product.members.size(), 0);
        for (std::size_t e = 0; e < size; ++e) {
            double value = 1.0;
            for (std::size_t p = 0; p < parts.size(); ++p) {
                std::size_t at = 0;
                for (std::size_t d = 0; d < digit.size(); ++d) at += digit[d] * strides[p][d];
                value *= factors[parts[p]].values[at];
            }
            product.values[e] = value;
            for (std::size_t d = digit.size(); d-- > 0;) {
                if (++digit[d] < product.sizes[d]) break;
                digit[d] = 0;
            }
        }
        // These factors are now contained in the product. Leaving them active would count them
        // twice in a later elimination.
        for (std::size_t k : parts) {
            factors[k].active = false;
            factors[k].values = {};
        }

        // Sum v out; the message is scaled to a largest entry of 1, the scale
        // kept in the logarithm of the probability.
        Factor message;
        const auto vAt = static_cast<std::size_t>(
            std::lower_bound(product.members.begin(), product.members.end(), static_cast<int>(v)) -
            product.members.begin());
        // Entries that differ only in v's digit lie `inner` apart and add up to one message entry.
        // With sizes 2, 3, 2 and v in the middle, inner is 2 and vSize 3, so entry 9 goes to 1 * 2
        // + 1 = 3.
        std::size_t inner = 1;
        for (std::size_t d = vAt + 1; d < product.sizes.size(); ++d) inner *= product.sizes[d];
        const std::size_t vSize = product.sizes[vAt];
        for (std::size_t d = 0; d < product.members.size(); ++d) {
            if (d == vAt) continue;
            message.members.push_back(product.members[d]);
            message.sizes.push_back(product.sizes[d]);
        }
        message.values.assign(size / vSize, 0.0);
        for (std::size_t e = 0; e < size; ++e) {
            const std::size_t outer = e / (inner * vSize);
            message.values[outer * inner + e % inner] += product.values[e];
        }
        const double largest = *std::max_element(message.values.begin(), message.values.end());
        // Each member had a possible state alone, but no combination fits them together. The
        // comparison is written so that NaN also ends here. The elimination stops halfway, which
        // is why draw() must refuse an impossible sampler.
        if (!(largest > 0.0)) {
            possible_ = false;
            logProbability_ = -std::numeric_limits<double>::infinity();
            return;
        }
        // Products of many small probabilities would otherwise underflow in a large family. The
        // scaling does not disturb the draw, which uses only ratios within one table.
        for (double& value : message.values) value /= largest;
        logProbability_ += std::log(largest);

        done[v] = true;
        order_.push_back(static_cast<int>(v));
        eliminated_.push_back(std::move(product));
        // The message has no members when v was the last of its connected group. Its single value
        // has been scaled to 1 and its weight is already in the logarithm, so it can be dropped.
        if (!message.members.empty()) {
            const std::size_t k = factors.size();
            for (int m : message.members) holding[static_cast<std::size_t>(m)].push_back(k);
            factors.push_back(std::move(message));
        }
        // v's neighbours now form a clique; their scores (and their
        // neighbours') change.
        std::set<std::size_t> touched;
        // No member is its own neighbour, so the set being looped over is not the one being
        // changed.
        for (int a : neighbours[v]) {
            const auto ua = static_cast<std::size_t>(a);
            neighbours[ua].erase(static_cast<int>(v));
            for (int b : neighbours[v]) {
                if (a != b) neighbours[ua].insert(b);
            }
        }
        for (int a : neighbours[v]) {
            // Neighbours of neighbours are included because a new link between two of their own
            // neighbours lowers their fill.
            touched.insert(static_cast<std::size_t>(a));
            for (int b : neighbours[static_cast<std::size_t>(a)]) touched.insert(static_cast<std::size_t>(b));
        }
        neighbours[v].clear();
        for (std::size_t t : touched) {
            if (!done[t]) rescore(t);
        }
    }
}

// Draws one joint set of states, distributed as the model gives them under the statuses, and
// returns a state per member in pedigree order. Members are taken in reverse elimination order,
// each conditioned on those already drawn.
std::vector<int> CarrierSampler::draw(Random& random) const {
    if (!possible_) throw std::logic_error("carrier sampler: drawing from statuses that cannot occur");
    const std::size_t n = domains_.size();
    std::vector<int> chosen(n, -1);  // index into the member's domain
    std::vector<double> weight;
    // The draw comes first after a run reseeds, and runs are seeded with
    // consecutive numbers (replicates take seed, seed + 1, ...). The 15-bit
    // generator's first values after such seeds barely move (about 3 per
    // seed out of 32768), so uniforms taken from them directly made the first
    // member drawn almost always take its first state. A 64-bit generator
    // seeded from three draws spreads neighbouring seeds over the whole range.
    FineRandom fine = FineRandom::fromDraws(random);
    for (std::size_t step = order_.size(); step-- > 0;) {
        const auto v = static_cast<std::size_t>(order_[step]);
        const Factor& f = eliminated_[step];
        // Every other member of v's clique was eliminated after v, so it is
        // drawn already.
        std::size_t base = 0, vStride = 0, stride = 1;
        // Finds the table entry for the drawn members with v at its first state; v's other states
        // follow at steps of vStride.
        for (std::size_t d = f.members.size(); d-- > 0;) {
            const auto m = static_cast<std::size_t>(f.members[d]);
            if (m == v) {
                vStride = stride;
            } else {
                base += static_cast<std::size_t>(chosen[m]) * stride;
            }
            stride *= f.sizes[d];
        }
        const std::size_t size = domains_[v].size();
        weight.assign(size, 0.0);
        double total = 0.0;
        // With the rest of the clique fixed, these entries are proportional to v's conditional
        // probabilities, so dividing by the total is left to the threshold.
        for (std::size_t x = 0; x < size; ++x) total += weight[x] = f.values[base + x * vStride];
        const double threshold = fine.uniform() * total;
        std::size_t x = 0;
        // The state is the first whose running sum exceeds the threshold. Weights 0.2, 0, 0.6 with
        // a uniform of 0.5 give a threshold of 0.4, which passes 0.2 twice and takes the third
        // state. Using <= rather than < also steps over a leading weight of 0 when the threshold
        // is 0.
        for (double sum = weight[0]; x + 1 < size && sum <= threshold;) sum += weight[++x];
        // Rounding can carry the running sum past the last state it may reach.
        while (weight[x] == 0.0 && x > 0) --x;
        chosen[v] = static_cast<int>(x);
    }
    // Translates domain positions back into states.
    std::vector<int> states(n);
    for (std::size_t i = 0; i < n; ++i) states[i] = domains_[i][static_cast<std::size_t>(chosen[i])];
    return states;
}

// Each marginal is the probability of the statuses with the member pinned to one state, divided by
// their probability without the pin. This costs up to four further samplers per member, and
// impossible statuses throw.
std::vector<std::array<double, kCarrierStates>> carrierStateMarginals(const CarrierFamily& family, double penetrance,
                                                                      double phenocopy) {
    const CarrierSampler all(family, penetrance, phenocopy);
    if (!all.possible()) throw Error("the statuses cannot occur under this disease model");
    const std::size_t n = family.phenotype.size();
    std::vector<std::array<double, kCarrierStates>> result(n);
    std::vector<std::uint8_t> allowed(n, kAllStates);
    for (std::size_t i = 0; i < n; ++i) {
        result[i].fill(0.0);
        const std::uint8_t states = all.reachable()[i];
        for (int s = 0; s < kCarrierStates; ++s) {
            if (!(states >> s & 1)) continue;
            // A single reachable state needs no second sampler: its marginal is 1.
            if (states == 1u << s) {
                result[i][static_cast<std::size_t>(s)] = 1.0;
                break;
            }
            allowed[i] = static_cast<std::uint8_t>(1u << s);
            const CarrierSampler pinned(family, penetrance, phenocopy, allowed);
            // A state that ancestry permits may still be ruled out by descendants' statuses; it
            // then keeps the 0 filled in above.
            if (pinned.possible()) {
                result[i][static_cast<std::size_t>(s)] = std::exp(pinned.logProbability() - all.logProbability());
            }
        }
        // The pin must be lifted before the next member, or the later marginals would be
        // conditioned on it.
        allowed[i] = kAllStates;
    }
    return result;
}

// The chance of carrying at least one copy, per member: the sum over the three states other than
// "none".
std::vector<double> carrierMarginals(const CarrierFamily& family, double penetrance, double phenocopy) {
    std::vector<double> result;
    for (const auto& states : carrierStateMarginals(family, penetrance, phenocopy)) {
        result.push_back(states[kCarriesPaternal] + states[kCarriesMaternal] + states[kCarriesBoth]);
    }
    return result;
}

// Sums the weight of every possible assignment directly. The work can grow fourfold with each
// non-founder, so this suits small families. Unlike the marginals above, impossible statuses do
// not throw but give all zeros.
std::vector<std::array<double, kCarrierStates>> enumerateCarrierStates(const CarrierFamily& family, double penetrance,
                                                                       double phenocopy, double* probability) {
    const std::size_t n = family.phenotype.size();
    const std::vector<int> order = parentsFirst(family);
    std::vector<int> state(n, 0);
    std::vector<std::array<double, kCarrierStates>> sums(n);
    for (auto& s : sums) s.fill(0.0);
    double total = 0.0;
    // Member by member, parents first: every state a transmission pair gives.
    auto visit = [&](auto& self, std::size_t at, double weight) -> void {
        // Cuts off a whole branch as soon as one transmission or status is impossible.
        if (weight == 0.0) return;
        if (at == order.size()) {
            total += weight;
            for (std::size_t i = 0; i < n; ++i) sums[i][static_cast<std::size_t>(state[i])] += weight;
            return;
        }
        const auto i = static_cast<std::size_t>(order[at]);
        auto with = [&](int s, double w) {
            // Overwritten on each try and not restored. That works because parents come first in
            // the order, so descendants read the value set on the current path.
            state[i] = s;
            self(self, at + 1, w * phenotypeLikelihood(family.phenotype[i], s != kCarriesNone, penetrance, phenocopy));
        };
        if (family.father[i] < 0) {
            with(i == family.carrier ? kCarriesPaternal : kCarriesNone, weight);
            return;
        }
        const int f = state[static_cast<std::size_t>(family.father[i])];
        const int m = state[static_cast<std::size_t>(family.mother[i])];
        for (int fromFather = 0; fromFather < 2; ++fromFather) {
            for (int fromMother = 0; fromMother < 2; ++fromMother) {
                // Builds the state from the two transmissions, so receiving the allele from both
                // parents gives 1 + 2 = 3.
                with(fromFather + 2 * fromMother,
                     weight * transmission(f, fromFather) * transmission(m, fromMother));
            }
        }
    };
    visit(visit, 0, 1.0);
    // Stored before normalising: this is the probability of the statuses themselves, the quantity
    // whose logarithm the sampler keeps.
    if (probability) *probability = total;
    if (total > 0.0) {
        for (auto& s : sums) {
            for (double& value : s) value /= total;
        }
    }
    return sums;
}

}  // namespace varnock
