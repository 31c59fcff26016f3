#pragma once
// Notes the cloud service's push messages in the debug log: the arrival of a registration token
// (never the token itself) and each message with its sender. Changes no game state.

#include "platform/engine/engine.hpp"

class FireBaseNotificationController : public engine::Component {
public:
    void start() override;
    void onDestroy() override;

private:
    int tokenSubscription_ = 0, messageSubscription_ = 0;
};
