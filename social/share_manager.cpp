/*
 * Makes the scene's ShareManager reachable through the context and passes texts to the device's
 * share facility. awake registers it, start fills the table's unset share callbacks, and onDestroy
 * withdraws what it registered.
 */
#include "social/share_manager.h"

#include <memory>

#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "platform/share/system_share.h"
#include "social/facebook_login.h"

namespace tablaro {

namespace {

struct CurrentShareManager {
    ShareManager* manager = nullptr;
};

}  // namespace

ShareManager* ShareManager::insatnce() {
    Context* ctx = Context::currentOrNull();
    if (!ctx) return nullptr;
    const auto* current = ctx->service<CurrentShareManager>();
    return current ? current->manager : nullptr;
}

void ShareManager::awake() {
    Context& ctx = context();
    // The service holds a small wrapper around a plain pointer. The sheet registered below has a
    // deleter that does nothing, because the context must not destroy a component it merely refers
    // to.
    ctx.setService(std::make_shared<CurrentShareManager>(CurrentShareManager{this}));
    // The scene's share sheet, unless the context already carries another (a
    // test's stand-in).
    if (!ctx.service<ShareSheet>())
        ctx.setService<ShareSheet>(std::shared_ptr<ShareSheet>(static_cast<ShareSheet*>(this), [](ShareSheet*) {}));
}

void ShareManager::onDestroy() {
    Context& ctx = context();
    // If a newer manager has registered itself since, its registration must survive this one's
    // end.
    if (insatnce() != this) return;
    ctx.setService<CurrentShareManager>(nullptr);
    if (ctx.service<ShareSheet>() == static_cast<ShareSheet*>(this)) ctx.setService<ShareSheet>(nullptr);
}

void ShareManager::start() {
    PhotonManager* table = context().findComponent<PhotonManager>();
    if (!table) return;
    Context* ctx = &context();
    // The callbacks capture the context and not this manager, so the sheet is looked up at the
    // time of the tap.
    if (!table->shareText)
        table->shareText = [ctx](const std::string& text) {
            if (ShareSheet* sheet = ctx->service<ShareSheet>()) sheet->ShareRoomId(text);
        };
    if (!table->appRequest)
        table->appRequest = [ctx](const std::string&, const std::string& data, const std::string&, int) {
            FacebookLogin::sendPrivateMatchRequest(*ctx, data);
        };
}

void ShareManager::ShareRoomId(const std::string& message) {
    Context& ctx = context();
    ++shared_;
    // The texts are copied because the step runs after this call has returned.
    const std::string subjectText = subject;
    Context* c = &ctx;
    // Handed over once the frame has been drawn, as a share sheet opens over it.
    startStep([c, subjectText, message](float) {
        if (SystemShare* share = c->service<SystemShare>())
            share->share(subjectText, message);
        else
            c->log().info("share: no share facility on this device");
        return false;
    });
}

}  // namespace tablaro
