// The manifest is resource 1 of type RT_MANIFEST, which the loader reads at
// process start. Its content decides elevation, the controls' look and DPI
// handling, so the settings are checked one by one, and the loader's
// acceptance is checked through its effect on this process, which links the
// same resources: comctl32.dll is redirected to version 6.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

std::string ManifestText() {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  if (!loaded) return {};
  return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
}

// "A.B.C.D" from the fixed part of the module's own version resource, which
// the build fills in from the same place as the manifest's identity.
std::string ResourceVersion() {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */);
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  if (!loaded) return {};
  const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  const DWORD size = SizeofResource(nullptr, found);
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    VS_FIXEDFILEINFO fixed;
    memcpy(&fixed, bytes + at, sizeof fixed);
    if (fixed.dwSignature != 0xFEEF04BD) continue;
    return std::to_string(HIWORD(fixed.dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed.dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed.dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed.dwFileVersionLS));
  }
  return {};
}

TEST(Manifest, DeclaresTheExpectedSettings) {
  std::string text = ManifestText();
  ASSERT_FALSE(text.empty());
  struct Case {
    const char* what;
    const char* fragment;
  };
  const std::string version = ResourceVersion();
  ASSERT_FALSE(version.empty());
  const std::string identity =
      R"(<assemblyIdentity type="win32" name="Ostrel SFX" version=")" + version + R"(" processorArchitecture="*"/>)";
  const Case cases[] = {
      {"identity", identity.c_str()},
      {"description", "<description>Ostrel SFX module</description>"},
      {"no elevation", R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"},
      {"common controls", R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"},
      {"common controls key", R"(processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*")"},
      {"Vista", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"},
      {"7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
      {"8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
      {"8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
      {"DPI, older systems", R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)"},
      {"DPI per monitor", R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>)"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(text.find(c.fragment), std::string::npos) << c.what;
  }
}

TEST(Manifest, LoaderBindsCommonControlsVersion6) {
  // Without the dependency the process's activation context has no
  // redirection for comctl32.dll and the version 5 library is loaded.
  ACTCTX_SECTION_KEYED_DATA redirection{};
  redirection.cbSize = sizeof(redirection);
  EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                       L"comctl32.dll", &redirection))
      << "error " << GetLastError();
}

TEST(Manifest, LoaderMakesTheProcessAwareOfEachMonitorsScale) {
  // Systems without the call predate per-monitor awareness: nothing to check.
  using AwarenessContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using AwarenessFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  auto context = reinterpret_cast<AwarenessContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetThreadDpiAwarenessContext")));
  auto awareness = reinterpret_cast<AwarenessFn>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
  if (context == nullptr || awareness == nullptr) GTEST_SKIP() << "no per-monitor awareness here";
  EXPECT_EQ(awareness(context()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

}  // namespace
