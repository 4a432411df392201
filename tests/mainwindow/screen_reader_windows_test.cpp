// What a screen reader asks of the pop-up on Windows: the platform plugin
// answers UI Automation's WM_GETOBJECT with its provider, and a client reads
// the window through it. The client is UI Automation's own node API
// (uiautomationcore.dll), as far as Wine 8 implements it: Wine has no
// CUIAutomation class behind IUIAutomation, the COM face that Narrator and
// NVDA use, and its search below the window (UiaFind, UiaNavigate) deadlocks
// between its provider thread and the window's thread when the client is in
// the window's own process, so the buttons are read by name only on Windows.
#include "gui_test_support.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

// Debian's mingw-w64 declares neither these functions nor their records;
// they are taken from the DLL, as Windows documents them.
DECLARE_HANDLE(UiaNode);
constexpr LPARAM UiaRootObjectId = -25;
constexpr long UiaNamePropertyId = 30005;
constexpr long UiaControlTypePropertyId = 30003;
constexpr long UiaWindowControlTypeId = 50032;

struct UiaApi {
    HMODULE dll = LoadLibraryW(L"uiautomationcore.dll");
    HRESULT(WINAPI* NodeFromHandle)(HWND, UiaNode*) = nullptr;
    HRESULT(WINAPI* GetPropertyValue)(UiaNode, long, VARIANT*) = nullptr;
    BOOL(WINAPI* NodeRelease)(UiaNode) = nullptr;
    UiaApi() {
        if (dll == nullptr)
            return;
        Load(NodeFromHandle, "UiaNodeFromHandle");
        Load(GetPropertyValue, "UiaGetPropertyValue");
        Load(NodeRelease, "UiaNodeRelease");
    }
    bool Complete() const { return NodeFromHandle && GetPropertyValue && NodeRelease; }

  private:
    template <typename F> void Load(F& function, const char* name) {
        function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    }
};

std::wstring Text(const VARIANT& value) {
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal) : std::wstring();
}

// What the client saw, step by step; the first failing step says where the
// chain broke.
struct Answers {
    bool api = false;
    LRESULT getObject = 0;
    HRESULT fromHandle = E_FAIL;
    std::wstring name;
    long controlType = 0;
};

// A screen reader is another thread (another process, on Windows) that asks
// while the window's thread keeps answering messages.
Answers AskAsAScreenReader(HWND window) {
    Answers answers;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    UiaApi uia;
    answers.api = uia.Complete();
    answers.getObject = SendMessageW(window, WM_GETOBJECT, 0, UiaRootObjectId);
    UiaNode node = nullptr;
    if (answers.api)
        answers.fromHandle = uia.NodeFromHandle(window, &node);
    if (node != nullptr) {
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(uia.GetPropertyValue(node, UiaNamePropertyId, &value)))
            answers.name = Text(value);
        VariantClear(&value);
        if (SUCCEEDED(uia.GetPropertyValue(node, UiaControlTypePropertyId, &value)) &&
            value.vt == VT_I4)
            answers.controlType = value.lVal;
        VariantClear(&value);
        uia.NodeRelease(node);
    }
    CoUninitialize();
    return answers;
}

TEST(ScreenReaderWin, ThePopUpAnswersUiAutomationWithItsNameAndRole) {
    SettingsScope settings;
    TMessageBoxAnswers boxes;
    auto frm = MakeWindow();
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    const auto window = reinterpret_cast<HWND>(frm->winId());

    // Shared with the reader, which may outlive the case if it hangs.
    struct Exchange {
        Answers answers;
        std::atomic<bool> answered{false};
    };
    auto exchange = std::make_shared<Exchange>();
    std::thread reader([exchange, window] {
        exchange->answers = AskAsAScreenReader(window);
        exchange->answered = true;
    });
    const bool inTime = QTest::qWaitFor([&] { return exchange->answered.load(); }, 60000);
    if (!inTime)
        reader.detach(); // a hung client must not hang the run; the case fails
    else
        reader.join();
    ASSERT_TRUE(inTime) << "the query got no answer";
    const Answers& answers = exchange->answers;

    ASSERT_TRUE(answers.api) << "uiautomationcore.dll lacks the node functions";
    EXPECT_NE(answers.getObject, 0) << "the platform plugin gave UI Automation no provider";
    EXPECT_TRUE(QAccessible::isActive()) << "a screen reader's query turns Qt's accessibility on";
    ASSERT_EQ(answers.fromHandle, S_OK);
    EXPECT_EQ(QString::fromStdWString(answers.name), frm->windowTitle());
    EXPECT_EQ(answers.controlType, UiaWindowControlTypeId);
}

} // namespace
