// An intrusive circular list: every element embeds a node, and the list head is
// a node of the same kind. A node is linked while both its links are set.
#pragma once

namespace common {

class IntrusiveList {
public:
    class Node {
    public:
        Node() = default;
        Node(const Node&) {}  // a copy starts unlinked
        Node& operator=(const Node&) { return *this; }
        ~Node() { Unlink(); }

        bool IsLinked() const { return m_prev != nullptr && m_next != nullptr; }
        void Unlink() {
            if (!IsLinked()) return;
            m_next->m_prev = m_prev;
            m_prev->m_next = m_next;
            m_prev = nullptr;
            m_next = nullptr;
        }
        Node* Prev() const { return m_prev; }
        Node* Next() const { return m_next; }

    private:
        friend class IntrusiveList;
        Node* m_prev = nullptr;
        Node* m_next = nullptr;
    };

    // Makes head an empty list (linked to itself).
    static void InitHead(Node& head) {
        head.m_prev = &head;
        head.m_next = &head;
    }
    static bool IsEmpty(const Node& head) { return head.m_next == nullptr || head.m_next == &head; }
    // Links node right after `after` (unlinking it from any list first).
    static void InsertAfter(Node& after, Node& node) {
        if (!after.IsLinked()) InitHead(after);
        node.Unlink();
        node.m_prev = &after;
        node.m_next = after.m_next;
        after.m_next->m_prev = &node;
        after.m_next = &node;
    }
    static void PushFront(Node& head, Node& node) { InsertAfter(head, node); }
    static void PushBack(Node& head, Node& node) {
        if (!head.IsLinked()) InitHead(head);
        InsertAfter(*head.m_prev, node);
    }
    // Unlinks every node without touching its neighbours, then leaves the head
    // with both links null.
    static void Clear(Node& head) {
        Node* node = head.m_next;
        while (node && node != &head) {
            Node* next = node->m_next;
            node->m_prev = nullptr;
            node->m_next = nullptr;
            node = next;
        }
        InitHead(head);
        head.m_prev = nullptr;
        head.m_next = nullptr;
    }
};

}  // namespace common
