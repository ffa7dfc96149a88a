#pragma once
// Stand-ins for the document and the application in document-model tests:
// they record what document objects ask of them.
#include <algorithm>
#include <string>
#include <vector>

#include "document/model/doc_ob.h"
#include "document/model/document_seam.h"

namespace kv::test {

class TestApplication;

class TestDocument : public DocumentContext {
public:
    struct ViewNotice {
        int code;
        CDocOb* object;
    };
    struct ViewRequest {
        CDocOb* object;
        int view_kind;
        std::string title;
        int position;
    };

    CContainer* GetRoot() override { return m_root; }
    ApplicationContext* GetApp() override { return m_app; }
    bool IsEditAllowed() override { return m_edit_allowed; }
    void SetModifiedFlag(bool modified) override {
        ++m_modified_calls;
        m_modified = modified;
    }
    void NotifyViews(int code, CDocOb* object) override { m_view_notices.push_back({code, object}); }
    void OpenView(CDocOb* object, int view_kind, const std::string& title, int position) override {
        m_view_requests.push_back({object, view_kind, title, position});
    }

    CContainer* m_root = nullptr;
    ApplicationContext* m_app = nullptr;
    bool m_edit_allowed = true;
    bool m_modified = false;
    int m_modified_calls = 0;
    std::vector<ViewNotice> m_view_notices;
    std::vector<ViewRequest> m_view_requests;
};

class TestApplication : public ApplicationContext {
public:
    DocumentContext* GetDocument() override { return m_document; }
    KvAudioMaster* GetEngineMaster() override { return m_master; }
    float GetSampleRate() override { return m_sample_rate; }
    bool IsSoundRunning() override { return m_running; }
    void StopSound() override {
        m_calls.push_back("stop");
        m_running = false;
    }
    void StartSound() override {
        m_calls.push_back("start");
        m_running = true;
    }
    // As the application does: one update at once, listed only when it
    // asks for more.
    void AddIdleObject(CDocOb* object) override {
        if (object->IdleUpdate() &&
            std::find(m_idle.begin(), m_idle.end(), object) == m_idle.end()) {
            m_idle.push_back(object);
        }
    }
    void RemoveIdleObject(CDocOb* object) override { std::erase(m_idle, object); }
    void ShowHelp(const std::string& topic, int) override { m_help_topics.push_back(topic); }
    // The file dialog: records what was asked and answers m_prompt_answer,
    // giving m_prompt_path as the chosen file when it confirms.
    bool PromptFileName(bool open, const std::string& extension, std::string& path) override {
        m_prompts.push_back({open, extension, path});
        if (!m_prompt_answer) return false;
        path = m_prompt_path;
        return true;
    }

    // One idle pass: objects answering false leave the list.
    void OnIdle() {
        std::vector<CDocOb*> polled = m_idle;
        for (CDocOb* object : polled) {
            if (!object->IdleUpdate()) RemoveIdleObject(object);
        }
    }

    struct Prompt {
        bool open;
        std::string extension;
        std::string initial_path;
    };

    DocumentContext* m_document = nullptr;
    // The engine master, for tests that build and run an engine; none
    // otherwise.
    KvAudioMaster* m_master = nullptr;
    float m_sample_rate = 44100.0f;
    bool m_running = false;
    std::vector<std::string> m_calls;
    std::vector<CDocOb*> m_idle;
    std::vector<std::string> m_help_topics;
    // The file dialog's answer: cancelled unless a test confirms a path.
    bool m_prompt_answer = false;
    std::string m_prompt_path;
    std::vector<Prompt> m_prompts;
};

// A document with its application, linked both ways.
struct TestDocumentWithApp {
    TestDocumentWithApp() {
        document.m_app = &app;
        app.m_document = &document;
    }
    TestDocument document;
    TestApplication app;
};

}  // namespace kv::test
