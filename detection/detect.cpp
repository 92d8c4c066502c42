/*
 * Finds the windows of SNPs in which one panel haplotype meets the rules for the genotyped
 * records, and returns them as joined segments. Both detectPlain and detect check the range
 * against the data first and take their rules from recordRules. The plain form then tries windows
 * in order with the scans. The other lets worker threads draw window numbers from a shared counter
 * and set one flag per window; segments are built from the flags only after the workers are done.
 */
#include "detection/detect.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "detection/scan.h"
#include "detection/threads.h"
#include "detection/window_kernel.h"
#include "state/errors.h"

namespace varnock {

namespace {

// Throws unless the data that the scans will index reaches `end`, since they read their spans
// without bounds checks. Genotypes of records with a nonzero status matter only in the full form,
// and the shared allele codes only when some record has status 0. With an empty panel no pair is
// ever scanned, so the check stops after the genotypes.
void checkExtent(const AnalysisState& state, const PanelRows& panel, unsigned long long end, DetectionForm form) {
    auto fail = [&](const std::string& what, std::size_t size) {
        throw std::out_of_range("detection up to SNP index " + std::to_string(end) + " but " + what +
                                " has only " + std::to_string(size));
    };
    bool anyAffected = false;
    for (const auto& record : state.genotypedIndividuals) {
        if (record.status == 0) anyAffected = true;
        if ((record.status == 0 || form == DetectionForm::AffectedAndUnaffected) && record.genotypes.size() < end) {
            fail("the genotypes of " + record.id, record.genotypes.size());
        }
    }
    if (panel.empty()) return;
    for (std::size_t k = 0; k < panel.size(); ++k) {
        const Haplotype& haplotype = panel[k];
        if (haplotype.alleles.size() < end) fail("reference haplotype " + haplotype.name, haplotype.alleles.size());
    }
    if (anyAffected && state.sharedAlleleCodes.size() < end) fail("the shared allele codes", state.sharedAlleleCodes.size());
}

/// Runs `work` on up to `count` threads (the calling one among them) and
/// rethrows the first exception any of them raised. `work` takes its share
/// from a common queue, so when the system refuses a thread the ones started
/// do its share.
template <class Work>
void runWorkers(std::size_t count, Work& work) {
    if (count <= 1) {
        work();
        return;
    }
    // One slot per thread: the caller writes slot 0 and the helpers draw 1, 2, ... from the
    // counter, so no two threads write the same element and no lock is needed.
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> slot{1};
    {
        // `helpers` lives only in this inner block. The errors are read after it, which relies on
        // the threads having ended by then.
        const auto helpers = startHelpers(static_cast<long>(count) - 1, [&] {
            const std::size_t t = slot.fetch_add(1);
            try {
                work();
            } catch (...) {
                errors[t] = std::current_exception();
            }
        });
        try {
            work();
        } catch (...) {
            errors[0] = std::current_exception();
        }
    }
    // Slots are searched in order, so when several threads fail the caller's own exception wins,
    // then the lowest helper slot, whichever was raised earliest.
    for (const auto& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

}  // namespace

PanelRows::PanelRows(const AnalysisState& state) {
    const auto& shared = state.sharedReferencePanel;
    if (shared.haplotypes) {
        storage_ = *shared.haplotypes;
        rows_ = shared.rows;
    } else {
        storage_ = state.referencePanel;
        own_.resize(storage_.size());
        for (std::size_t h = 0; h < own_.size(); ++h) own_[h] = static_cast<int>(h);
        // The span is taken only after own_ has its final size; a later resize could move the
        // elements and leave rows_ pointing at freed memory.
        rows_ = own_;
    }
}

RecordRules recordRules(const AnalysisState& state, DetectionForm form) {
    RecordRules rules;
    // A negative setting counts as 0: no affected record may go unexplained.
    rules.tolerated = std::max(state.diseaseModel.maxMissingAffected, 0);
    rules.unaffectedVeto = form == DetectionForm::AffectedAndUnaffected && state.diseaseModel.unaffectedVeto();
    return rules;
}

int DetectionOptions::threadCount() const {
    if (threads > 0) return threads;
#if defined(__linux__)
    // The cores this process may run on (taskset, a batch system's CPU
    // set), not every core of the machine.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; one thread is used then.
    return cores == 0 ? 1 : static_cast<int>(cores);
}

bool joinSegmentsWithin(std::vector<Segment>& segments, long long maxGap) {
    bool joined = false;
    // Going backwards, an erase moves only segments already handled. With maxGap 5, [0,10) [12,20)
    // [25,30) first becomes [0,10) [12,30) (gap 5), then [0,30) (gap 2). An empty or
    // single-element list skips the loop.
    for (std::size_t k = segments.size(); k-- > 1;) {
        // Widened before subtracting, so that distant int positions cannot overflow.
        const long long gap = static_cast<long long>(segments[k].start) - segments[k - 1].end;
        if (gap <= maxGap) {
            segments[k - 1].end = segments[k].end;
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(k));
            joined = true;
        }
    }
    return joined;
}

std::vector<Segment> detectPlain(const AnalysisState& state, int first, int end, int window, double tolerance,
                                 DetectionForm form) {
    if (window < 1) throw Error("detection needs a window of at least 1 SNP, got " + std::to_string(window));
    std::vector<Segment> result;
    // A negative bound becomes a huge unsigned value: -1 turns into 4294967295. A negative first
    // with an ordinary end therefore gives an empty result, while a negative end is left to
    // checkExtent.
    const auto ufirst = static_cast<unsigned long long>(static_cast<unsigned>(first));
    const auto uend = static_cast<unsigned long long>(static_cast<unsigned>(end));
    if (ufirst >= uend) return result;
    const PanelRows panel(state);
    checkExtent(state, panel, uend, form);

    const auto& records = state.genotypedIndividuals;
    const std::span<const int> codes(state.sharedAlleleCodes);
    const RecordRules rules = recordRules(state, form);
    // For first 0, end 1200 and window 500 the windows are [0,500), [500,1000) and [1000,1200);
    // the short last one also gets a smaller mismatch budget. q is 64 bits wide, so the step past
    // the end cannot wrap.
    for (unsigned long long q = ufirst; q < uend; q += static_cast<unsigned>(window)) {
        const int lo = static_cast<int>(q);
        const int hi = static_cast<int>(std::min(q + static_cast<unsigned>(window), uend));
        for (std::size_t k = 0; k < panel.size(); ++k) {
            const std::span<const char> candidate(panel[k].alleles);
            bool allPass = true;
            int missing = 0;  // affected records the candidate leaves unexplained
            for (const auto& record : records) {
                const std::span<const Genotype> genotypes(record.genotypes);
                bool pass;
                const RecordRole role = rules.role(record);
                if (role == RecordRole::Explained) {
                    pass = false;
                    // The partner may be the candidate itself (j equal to k), which covers a
                    // record with two copies of the same haplotype.
                    for (std::size_t j = 0; j < panel.size(); ++j) {
                        if (orientedPairFits(genotypes, candidate, panel[j].alleles, codes, lo, hi, tolerance)) {
                            pass = true;
                            break;
                        }
                    }
                    // Only failures are counted. With tolerated at 1, the first unexplained record
                    // still passes and the second, making missing 2, rejects the candidate.
                    if (!pass && ++missing <= rules.tolerated) pass = true;
                } else if (role == RecordRole::Ignored) {
                    pass = true;
                } else {
                    pass = true;
                    // The test is reversed here: a single fitting partner is enough to rule the
                    // candidate out.
                    for (std::size_t j = 0; j < panel.size(); ++j) {
                        if (pairFits(genotypes, candidate, panel[j].alleles, lo, hi, tolerance)) {
                            pass = false;
                            break;
                        }
                    }
                }
                if (!pass) {
                    allPass = false;
                    break;
                }
            }
            if (allPass) {
                // Touching windows join as they come: the same as joining the
                // finished list from its end.
                if (!result.empty() && result.back().end == lo) {
                    result.back().end = hi;
                } else {
                    result.push_back(Segment{lo, hi});
                }
                // One passing candidate settles the window; which one it was is not recorded.
                break;
            }
        }
    }
    return result;
}

std::vector<Segment> detect(const AnalysisState& state, int first, int end, int window, double tolerance,
                            DetectionForm form, const DetectionOptions& options) {
    if (options.plain) return detectPlain(state, first, end, window, tolerance, form);
    if (window < 1) throw Error("detection needs a window of at least 1 SNP, got " + std::to_string(window));
    const auto ufirst = static_cast<unsigned long long>(static_cast<unsigned>(first));
    const auto uend = static_cast<unsigned long long>(static_cast<unsigned>(end));
    if (ufirst >= uend) return {};
    const PanelRows panel(state);
    checkExtent(state, panel, uend, form);
    // No candidate, no window; this also keeps the huge unsigned stretches
    // that only an empty panel lets through from being walked.
    if (panel.empty()) return {};
    const PreparedPanel* prepared =
        options.prepared && options.prepared->preparedFrom(panel.storage()) ? options.prepared : nullptr;

    const unsigned long long step = static_cast<unsigned>(window);
    // Rounded up so that a short last window counts: 1200 SNPs in steps of 500 give 1699 / 500 =
    // 3.
    const std::size_t windows = static_cast<std::size_t>((uend - ufirst + step - 1) / step);
    // One flag per window, each written by one worker: the answer cannot
    // depend on how windows were shared out.
    std::vector<char> accepted(windows, 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each worker builds its own kernel, so no kernel is used by two threads.
        WindowKernel kernel(panel.storage(), panel.rows(), state.genotypedIndividuals, state.sharedAlleleCodes,
                            tolerance, recordRules(state, form), prepared);
        // fetch_add hands out each window number once, and a worker stops at the first number past
        // the last window. Relaxed order is enough because the counter only deals out numbers and
        // publishes no other data.
        for (std::size_t w; (w = next.fetch_add(1, std::memory_order_relaxed)) < windows;) {
            const unsigned long long q = ufirst + w * step;
            accepted[w] = kernel.accepts(static_cast<int>(q), static_cast<int>(std::min(q + step, uend)));
        }
    };
    // More threads than windows would find nothing to do.
    runWorkers(std::min<std::size_t>(static_cast<std::size_t>(options.threadCount()), windows), work);

    std::vector<Segment> result;
    // Walking the flags in window order keeps the segments ascending, whatever order the workers
    // finished in. Flags 1, 1, 0 for the three windows above give the single segment [0,1000).
    for (std::size_t w = 0; w < windows; ++w) {
        if (!accepted[w]) continue;
        const unsigned long long q = ufirst + w * step;
        const int lo = static_cast<int>(q);
        const int hi = static_cast<int>(std::min(q + step, uend));
        if (!result.empty() && result.back().end == lo) {
            result.back().end = hi;
        } else {
            result.push_back(Segment{lo, hi});
        }
    }
    return result;
}

std::vector<Segment> detectSegments(const AnalysisState& state, int first, int end, int window, double tolerance,
                                    const DetectionOptions& options) {
    return detect(state, first, end, window, tolerance, DetectionForm::AffectedAndUnaffected, options);
}

std::vector<Segment> detectAffectedSegments(const AnalysisState& state, int first, int end,
                                            const DetectionOptions& options) {
    return detect(state, first, end, kRunWindow, state.runDelta, DetectionForm::AffectedOnly, options);
}

}  // namespace varnock
