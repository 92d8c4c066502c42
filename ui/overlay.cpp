/*
 * Records drawing as sessions and plays it back. Each session is a list of calls, filled by the
 * surface that beginSession hands out; replay takes the lists in the order they were opened, and
 * replayCalls turns each list back into calls on a target, translating pen ids on the way.
 */
#include "ui/overlay.h"

#include <map>

namespace varnock {

std::unique_ptr<Surface> Overlay::beginSession() {
    // The surface writes into this list, so the overlay must outlive the surface and not be
    // cleared while it still draws.
    auto& log = sessions_.emplace_back();
    return std::make_unique<RecordingSurface>(log, DrawCall::Target::Client);
}

void Overlay::replay(const std::function<std::unique_ptr<Surface>()>& fresh) const {
    for (const auto& session : sessions_) {
        auto surface = fresh();
        replayCalls(session, *surface);
    }
}

std::vector<DrawCall> Overlay::calls() const {
    std::vector<DrawCall> all;
    for (const auto& session : sessions_) all.insert(all.end(), session.begin(), session.end());
    return all;
}

void replayCalls(const std::vector<DrawCall>& calls, Surface& target) {
    std::map<int, PenId> pens;  // recorded id -> id on the target
    for (const DrawCall& call : calls) {
        using Op = DrawCall::Op;
        switch (call.op) {
            // If the target answers recorded pen 1 with id 7, a later SelectPen of 1 selects 7.
            case Op::CreatePen: pens[call.a] = target.createPen(call.b, call.color); break;
            case Op::SelectPen:
                if (auto it = pens.find(call.a); it != pens.end()) target.selectPen(it->second);
                break;
            case Op::DeletePen:
                if (auto it = pens.find(call.a); it != pens.end()) {
                    target.deletePen(it->second);
                    // Once forgotten, the recorded id is ignored by later selects and deletes
                    // until another CreatePen maps it again.
                    pens.erase(it);
                }
                break;
            case Op::MoveTo: target.moveTo(call.a, call.b); break;
            case Op::LineTo: target.lineTo(call.a, call.b); break;
            case Op::TextOut: target.textOut(call.a, call.b, call.text); break;
            case Op::SetTextColor: target.setTextColor(call.color); break;
            case Op::SetTransparent: target.setTransparentBackground(); break;
            case Op::FillRect: target.fillSolidRect(call.a, call.b, call.c, call.d, call.color); break;
            case Op::TextExtent: break;
        }
    }
}

}  // namespace varnock
