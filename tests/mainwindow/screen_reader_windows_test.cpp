// What a screen reader asks of the pop-up on Windows: the platform plugin
// answers UI Automation's WM_GETOBJECT with its provider, and a client finds
// the Search button by its name and reads it as a button. The client is
// UI Automation's own node API (uiautomationcore.dll), which Wine implements;
// Wine has no CUIAutomation class behind IUIAutomation, the COM face that
// Narrator and NVDA use over the same providers.
#include "gui_test_support.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Debian's mingw-w64 declares neither these functions nor their records;
// they are taken from the DLL, as Windows documents them.
DECLARE_HANDLE(UiaNode);
constexpr LPARAM UiaRootObjectId = -25;
constexpr long UiaNamePropertyId = 30005;
constexpr long UiaControlTypePropertyId = 30003;
constexpr long UiaButtonControlTypeId = 50000;
enum UiaConditionType { ConditionTrue = 0, ConditionProperty = 2, ConditionAnd = 3 };
struct UiaCondition {
    UiaConditionType type;
};
struct UiaPropertyCondition {
    UiaConditionType type;
    long propertyId;
    VARIANT value;
    int flags;
};
struct UiaAndOrCondition {
    UiaConditionType type;
    UiaCondition** conditions;
    int count;
};
struct UiaCacheRequest {
    UiaCondition* viewCondition;
    int scope; // 1: the element itself
    long* properties;
    int propertyCount;
    long* patterns;
    int patternCount;
    int elementMode; // 1: full
};
struct UiaFindParams {
    int maxDepth;
    BOOL findFirst;
    BOOL excludeRoot;
    UiaCondition* condition;
};

struct UiaApi {
    HMODULE dll = LoadLibraryW(L"uiautomationcore.dll");
    HRESULT(WINAPI* NodeFromHandle)(HWND, UiaNode*) = nullptr;
    HRESULT(WINAPI* GetPropertyValue)(UiaNode, long, VARIANT*) = nullptr;
    HRESULT(WINAPI* Find)
    (UiaNode, UiaFindParams*, UiaCacheRequest*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**) = nullptr;
    BOOL(WINAPI* NodeRelease)(UiaNode) = nullptr;
    UiaApi() {
        if (dll == nullptr)
            return;
        Load(NodeFromHandle, "UiaNodeFromHandle");
        Load(GetPropertyValue, "UiaGetPropertyValue");
        Load(Find, "UiaFind");
        Load(NodeRelease, "UiaNodeRelease");
    }
    bool Complete() const { return NodeFromHandle && GetPropertyValue && Find && NodeRelease; }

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
    std::wstring windowName;
    HRESULT find = E_FAIL;
    int foundElements = 0;
    std::wstring foundName;
    long foundControlType = 0;
};

// A screen reader is another thread (another process, on Windows) that asks
// while the window's thread keeps answering messages.
Answers AskAsAScreenReader(HWND window, const wchar_t* buttonName) {
    Answers answers;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    UiaApi uia;
    answers.api = uia.Complete();
    answers.getObject = SendMessageW(window, WM_GETOBJECT, 0, UiaRootObjectId);
    UiaNode node = nullptr;
    if (answers.api)
        answers.fromHandle = uia.NodeFromHandle(window, &node);
    if (node != nullptr) {
        VARIANT name;
        VariantInit(&name);
        if (SUCCEEDED(uia.GetPropertyValue(node, UiaNamePropertyId, &name)))
            answers.windowName = Text(name);
        VariantClear(&name);

        UiaPropertyCondition byName{ConditionProperty, UiaNamePropertyId, {}, 0};
        VariantInit(&byName.value);
        byName.value.vt = VT_BSTR;
        byName.value.bstrVal = SysAllocString(buttonName);
        UiaCondition all{ConditionTrue};
        long properties[] = {UiaNamePropertyId, UiaControlTypePropertyId};
        UiaCacheRequest request{&all, 1, properties, 2, nullptr, 0, 1};
        UiaFindParams params{-1, TRUE, TRUE, reinterpret_cast<UiaCondition*>(&byName)};
        SAFEARRAY *data = nullptr, *offsets = nullptr, *structures = nullptr;
        answers.find = uia.Find(node, &params, &request, &data, &offsets, &structures);
        if (SUCCEEDED(answers.find) && data != nullptr && SafeArrayGetDim(data) == 2) {
            // One row per element found: the element, then the properties asked for.
            LONG rowLow = 0, rowHigh = -1, columnLow = 0, columnHigh = -1;
            SafeArrayGetLBound(data, 1, &rowLow);
            SafeArrayGetUBound(data, 1, &rowHigh);
            SafeArrayGetLBound(data, 2, &columnLow);
            SafeArrayGetUBound(data, 2, &columnHigh);
            answers.foundElements = int(rowHigh - rowLow + 1);
            if (answers.foundElements == 1 && columnHigh - columnLow + 1 == 3) {
                VARIANT cell;
                VariantInit(&cell);
                LONG at[2] = {rowLow, columnLow + 1};
                if (SUCCEEDED(SafeArrayGetElement(data, at, &cell)))
                    answers.foundName = Text(cell);
                VariantClear(&cell);
                at[1] = columnLow + 2;
                if (SUCCEEDED(SafeArrayGetElement(data, at, &cell)) && cell.vt == VT_I4)
                    answers.foundControlType = cell.lVal;
                VariantClear(&cell);
            }
        }
        for (SAFEARRAY* array : {data, offsets, structures})
            if (array != nullptr)
                SafeArrayDestroy(array);
        VariantClear(&byName.value);
        uia.NodeRelease(node);
    }
    CoUninitialize();
    return answers;
}

TEST(ScreenReaderWin, FindsTheSearchButtonByItsName) {
    SettingsScope settings;
    TMessageBoxAnswers boxes;
    auto frm = MakeWindow();
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    const auto window = reinterpret_cast<HWND>(frm->winId());

    Answers answers;
    std::atomic<bool> answered{false};
    std::thread reader([&] {
        answers = AskAsAScreenReader(window, L"Search");
        answered = true;
    });
    const bool inTime = QTest::qWaitFor([&] { return answered.load(); }, 60000);
    if (!inTime)
        reader.detach(); // a hung client must not hang the run; the case fails
    else
        reader.join();
    ASSERT_TRUE(inTime) << "the query got no answer";

    ASSERT_TRUE(answers.api) << "uiautomationcore.dll lacks the node functions";
    EXPECT_NE(answers.getObject, 0) << "the platform plugin gave UI Automation no provider";
    EXPECT_TRUE(QAccessible::isActive()) << "a screen reader's query turns Qt's accessibility on";
    ASSERT_EQ(answers.fromHandle, S_OK);
    EXPECT_EQ(QString::fromStdWString(answers.windowName), frm->windowTitle());
    ASSERT_EQ(answers.find, S_OK);
    ASSERT_EQ(answers.foundElements, 1);
    EXPECT_EQ(answers.foundName, L"Search");
    EXPECT_EQ(answers.foundControlType, UiaButtonControlTypeId);
}

} // namespace
