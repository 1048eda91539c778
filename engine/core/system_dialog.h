// Platform dialogs shown over the game (message boxes, on-screen keyboards):
// the manager runs queued dialogs one at a time across frames. Dialogs may be
// queued from any thread; only the main thread updates the manager.
#pragma once
#include "engine/core/engine_system.h"
#include "engine/core/signalled_queue.h"
#include "engine/core/types.h"

namespace orm {

class SystemDialog {
public:
    virtual ~SystemDialog() = default;
    // True once the dialog is showing; retried every frame until then.
    virtual bool Start() = 0;
    virtual void Update() {}
    virtual void Close() {}

    bool m_started = false;
    bool m_resultReady = false;  // set by the dialog when the user has answered
    bool m_closed = false;       // set by the manager, or by a dialog closing itself
};

class SystemDialogManager_c : public TEngineSystem_c<SystemDialogManager_c> {
public:
    // Constructs the manager and registers it per-frame.
    static SystemDialogManager_c* Create();

    ~SystemDialogManager_c() override;
    void Update(f32 frameTime) override;
    void Shutdown() override { m_busy = false; }

    // Queues a dialog (owned from now on); any thread. False when the queue is
    // full: the dialog is then deleted.
    bool QueueDialog(SystemDialog* dialog);
    SystemDialog* GetCurrentDialog() const { return m_current; }
    bool IsBusy() const { return m_busy; }

private:
    SystemDialog* PopDialog();

    bool m_busy = false;
    SystemDialog* m_current = nullptr;
    SignalledQueue m_queue;
};

// The platform's message-dialog service: nothing to do on this platform.
class SystemMsgDialog_c : public EngineSystem_c {
public:
    // Constructs the stub, registers it per-frame and publishes it.
    static SystemMsgDialog_c* Create();
    ~SystemMsgDialog_c() override;

    virtual void Open() {}
    virtual void Cancel() {}

private:
    bool m_open = false;
    i32 m_ids[2] = {-1, -1};
    bool m_answered = false;
    void* m_user = nullptr;
};

SystemDialogManager_c* GetSystemDialogManager();
SystemMsgDialog_c* GetSystemMsgDialog();

}  // namespace orm
