// netpeer: a test program of the online services. It starts the engine and the
// net services as the game does (the store back end when VARROW_STORE_DIR is
// set, the LAN back end otherwise) and runs the steps named on its command
// line in order, printing what it sees on standard output, one line each:
//
//   netpeer [name=value ...] STEP...
//
//   signin            SignIn; prints "platform NAME"
//   print-id          prints the first local player's id: "id TYPE TEXT"
//                     (a store id in hexadecimal, an address as its text)
//   wait-user:NAME    waits (up to 10 s) until the store knows the user
//   persona:NAME      prints "persona NAME PERSONA" for the user's id
//   frames:N          runs N frames (one a millisecond)
//
// Every result record the services post is printed as "result ID W0 W1" (its
// first two words). name=value arguments are configuration variables, as in the
// game ("ormPlayerNumber=Player2"); a Config.xml in the working folder is read.
// Exit status 0 when every step succeeded, 1 otherwise, 2 on a usage error.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/net_services.h"
#include "engine/net/persona_name.h"
#include "lib/store/steam_api.h"
#include "lib/store/store_client.h"

namespace {

// Prints every record of one result id.
class ResultPrinter {
public:
    explicit ResultPrinter(int id) : m_listener(this, &ResultPrinter::OnResult), m_id(id) {
        orm::NetCallbackBase::Register(&m_listener, id);
    }
    void OnResult(const int32_t* words) {
        std::printf("result %d %d %d\n", m_id, words[0], words[1]);
        std::fflush(stdout);
    }

private:
    orm::NetCallback<ResultPrinter, int32_t> m_listener;
    int m_id;
};

int Fail(const std::string& message) {
    std::printf("error %s\n", message.c_str());
    std::fflush(stdout);
    return 1;
}

void Frame() {
    SteamAPI_RunCallbacks();
    orm::GetEngine()->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int RunSteps(const std::vector<std::string>& steps) {
    orm::NetServices_c* services = nullptr;
    std::vector<ResultPrinter*> printers;
    int status = 0;
    for (const std::string& step : steps) {
        const size_t colon = step.find(':');
        const std::string name = step.substr(0, colon);
        const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (name == "signin") {
            services = orm::CreateNetServices();
            if (!services) return Fail("the net services did not start");
            for (int id : {1, 2, 4, 5, 6, 17, 23}) printers.push_back(new ResultPrinter(id));
            std::printf("platform %s\n", services->GetPlatformName().CStr());
            std::fflush(stdout);
            if (!services->SignIn(true)) status = Fail("sign-in failed");
            Frame();
        } else if (name == "print-id") {
            if (!services) return Fail("print-id before signin");
            orm::LocalPlayer_c* player = services->FindLocalPlayer(services->GetInitialUserId());
            if (!player) return Fail("no local player");
            const orm::NetUserId_s& id = player->GetNetUserId();
            if (id.type == orm::kNetUserIdStore)
                std::printf("id 3 0x%016" PRIx64 "\n", id.GetStoreId());
            else
                std::printf("id %d %s\n", id.type, id.GetPayloadText().CStr());
            std::fflush(stdout);
        } else if (name == "wait-user") {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (store::FindUserId(arg) == 0) {
                if (std::chrono::steady_clock::now() > end) return Fail("user " + arg + " did not appear");
                Frame();
            }
        } else if (name == "persona") {
            const uint64_t id = store::FindUserId(arg);
            if (id == 0) return Fail("unknown user " + arg);
            std::printf("persona %s %s\n", arg.c_str(), orm::GetPersonaNameWithRetry(id));
            std::fflush(stdout);
        } else if (name == "frames") {
            const long n = std::strtol(arg.c_str(), nullptr, 10);
            for (long i = 0; i < n; ++i) Frame();
        } else {
            std::fprintf(stderr, "netpeer: unknown step \"%s\"\n", step.c_str());
            return 2;
        }
    }
    for (ResultPrinter* p : printers) delete p;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    orm::Engine_c* engine = orm::GetEngine();
    engine->Init(argc, argv);
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i)
        if (!std::strchr(argv[i], '=')) steps.push_back(argv[i]);
    if (steps.empty()) {
        std::fprintf(stderr, "usage: netpeer [name=value ...] STEP...\n");
        return 2;
    }
    const int status = RunSteps(steps);
    orm::ShutdownEngine();
    return status;
}
