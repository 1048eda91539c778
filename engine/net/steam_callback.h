// The call-result holder of the store back end: one per kind of asynchronous
// request. It waits for one call handle at a time; setting a new call drops
// the one still waiting (its completion is never delivered), and a completion
// for another handle is ignored.
#pragma once
#include "lib/store/steam_api.h"

namespace orm {

template <class Target, class Result>
class SteamCallback final : public CCallbackBase {
public:
    using Method = void (Target::*)(Result* result, bool ioFailure, SteamAPICall_t call);

    SteamCallback() { m_iCallback = Result::k_iCallback; }
    ~SteamCallback() { Cancel(); }

    void Set(SteamAPICall_t call, Target* target, Method method) {
        if (m_call && IsRegistered()) SteamAPI_UnregisterCallResult(this, m_call);
        m_call = call;
        m_target = target;
        m_method = method;
        if (call) SteamAPI_RegisterCallResult(this, call);
    }
    void Cancel() {
        if (m_call && IsRegistered()) SteamAPI_UnregisterCallResult(this, m_call);
        m_call = 0;
    }
    SteamAPICall_t GetCall() const { return m_call; }

    void Run(void* param, bool ioFailure, SteamAPICall_t call) override {
        if (call != m_call) return;
        m_call = 0;
        (m_target->*m_method)(static_cast<Result*>(param), ioFailure, call);
    }
    void Run(void* param) override {
        m_call = 0;
        (m_target->*m_method)(static_cast<Result*>(param), false, 0);
    }
    int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(Result)); }

private:
    SteamAPICall_t m_call = 0;
    Target* m_target = nullptr;
    Method m_method = nullptr;
};

}  // namespace orm
