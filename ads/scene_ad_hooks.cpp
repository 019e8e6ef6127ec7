#include "ads/scene_ad_hooks.h"

#include "core/photon_manager.h"
#include "platform/ads/ad_service.h"
#include "platform/engine/context.h"

namespace tablaro {

void SceneAdHooks::start() {
    PhotonManager* table = context().findComponent<PhotonManager>();
    if (!table) return;
    Context* ctx = &context();
    // The calls run as the table goes home; the service is looked up then.
    if (!table->showBannerAd)
        table->showBannerAd = [ctx] {
            if (AdService* ads = ctx->service<AdService>()) ads->showAd();
        };
    if (!table->showInterstitialAd)
        table->showInterstitialAd = [ctx] {
            if (AdService* ads = ctx->service<AdService>()) ads->ShowInterstitial();
        };
}

}  // namespace tablaro
