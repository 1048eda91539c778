/*
 * The manager keeps at most one current dialog plus a thread-shared queue. Each frame, Update
 * moves the current dialog one step: take it from the queue and start it, retry Start until it
 * succeeds, then update it until a result is ready, then Close it, and on a later frame delete it.
 * The message-dialog stub publishes itself in a file-level pointer, which its destructor clears.
 */
#include "engine/core/system_dialog.h"

namespace orm {
namespace {
SystemMsgDialog_c* g_msgDialog = nullptr;
}

SystemDialogManager_c* GetSystemDialogManager() { return SystemDialogManager_c::GetInstance(); }
SystemMsgDialog_c* GetSystemMsgDialog() { return g_msgDialog; }

SystemDialogManager_c* SystemDialogManager_c::Create() {
    SystemDialogManager_c* manager = new SystemDialogManager_c();
    manager->Register(true);
    return manager;
}

SystemDialogManager_c::~SystemDialogManager_c() {
    delete m_current;
    // The queue holds untyped pointers; dialogs still waiting are owned here and deleted.
    void* item = nullptr;
    while (m_queue.TryPop(&item)) delete static_cast<SystemDialog*>(item);
}

bool SystemDialogManager_c::QueueDialog(SystemDialog* dialog) {
    if (!dialog) return false;
    if (m_queue.Push(dialog)) return true;
    delete dialog;
    return false;
}

SystemDialog* SystemDialogManager_c::PopDialog() {
    void* item = nullptr;
    return m_queue.TryPop(&item) ? static_cast<SystemDialog*>(item) : nullptr;
}

void SystemDialogManager_c::Update(f32) {
    if (!m_current) {
        if (m_queue.Size() == 0) return;
        m_current = PopDialog();
        if (!m_current) return;
        // m_busy is set as soon as a dialog is taken and cleared only after it is deleted.
        m_busy = true;
        m_current->m_started = m_current->Start();
        return;
    }
    if (!m_current->m_started) {
        m_current->m_started = m_current->Start();
        return;
    }
    m_current->Update();
    // Close runs once, and deletion waits for the next frame. A dialog that sets m_closed itself
    // skips Close and is deleted this same frame.
    if (m_current->m_resultReady && !m_current->m_closed) {
        m_current->Close();
        m_current->m_closed = true;
        return;
    }
    if (m_current->m_closed) {
        delete m_current;
        m_current = nullptr;
        m_busy = false;
    }
}

SystemMsgDialog_c* SystemMsgDialog_c::Create() {
    SystemMsgDialog_c* dialog = new SystemMsgDialog_c();
    dialog->Register(true);
    g_msgDialog = dialog;
    return dialog;
}

SystemMsgDialog_c::~SystemMsgDialog_c() {
    if (g_msgDialog == this) g_msgDialog = nullptr;
}

}  // namespace orm
