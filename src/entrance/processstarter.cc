#include "entrance/processstarter.h"

#include <cstdio>
#include <cstdlib>

#include "base/commandline.h"
#include "base/logging.h"
#include "gfx/picturecache.h"
#include "http/httptransfer.h"
#include "platform/instancelock.h"
#include "platform/instancemessenger.h"
#include "programidentity.h"
#include "resourceloader.h"
#include "serviceaddresses.h"
#include "tool_edit_pal_server/mainwindow.h"
#include "tool_edit_pal_server/serviceendpoints.h"
#include "ui/desktopwindowhost.h"
#include "ui/folderpicker.h"
#include "ui/resourcemanager.h"
#include "ui/timerservice.h"
#include "util.h"

bool AddTestEnvironmentTrustAnchors(const base::CommandLine& command_line) {
  return AddTestEnvironmentTrustAnchors(command_line.HasSwitch(kSwitchEnableTestEnvironment));
}

ProcessStarter::ProcessStarter() = default;

ProcessStarter::~ProcessStarter() {
  instance_messenger_.reset();
  // The host first: it tears down the window, which still refers to the controller.
  window_host_.reset();
  main_window_.reset();
  timers_.reset();
  // at_exit_manager_ runs its clean-ups as the last member to go.
}

// static
void ProcessStarter::OpenLogFile() {
  logging::LoggingSettings settings;
  settings.candidates = LogFileCandidates();
  settings.create_missing_folders = true;
  logging::InitLogging(settings);
}

void ProcessStarter::EarlyInit() {
  InitDesktopForRun();
  const base::CommandLine& command_line = base::CommandLine::ForCurrentProcess();
  // A value with a non-ASCII character counts as empty.
  std::string proxy = command_line.GetSwitchValueASCII(kSwitchEnableHttpProxy);
  if (!proxy.empty())
    SetHttpProxy(proxy);

  OpenLogFile();
  LOG(INFO) << "start, log at " << logging::CurrentLogFilePath().string();
  AddTestEnvironmentTrustAnchors(command_line);
  // An address file that was refused leaves the build's addresses in use; the log says why.
  for (const std::string& refusal : InstalledServiceAddresses().refusals)
    LOG(WARNING) << refusal;

  // The skin's SVG drawings, as drawn by earlier runs: a start then needs no SVG library.
  if (auto cache_folder = GetUserCacheFolder(); !cache_folder.empty())
    gfx::PictureCache::Enable(cache_folder / "pictures");
  LoadSkinPackage();
}

void ProcessStarter::PreMainLoopRun() {
  ResourceLoader::GetInstance()->InitWithPath(GetLocalLowFolder() / "WRENFIELD");

  InstallDispatcher();

  auto quit_main_loop = [] {
    if (VantorMainLoop* loop = VantorMainLoop::Get())
      loop->QuitMainLoop();
  };
  MainWindow::Environment environment =
      MainWindow::DefaultEnvironment(base::CommandLine::ForCurrentProcess());
  environment.quit_main_loop = quit_main_loop;
  environment.choose_folder = [this](const std::filesystem::path& start) {
    return ui::ChooseFolder(window_host_.get(), start,
                            ui::CResourceManager::GetInstance().GetText("res_choose_save_folder"));
  };
  timers_ = std::make_unique<ui::MainLoopTimerService>();
  main_window_ = std::make_unique<MainWindow>(std::move(environment));
  window_host_ = ui::DesktopWindowHost::Create();
  // A layout that cannot be built is reported and ends the process with exit code 1.
  window_host_->OpenOrExit(main_window_.get(), timers_.get(), kWindowTitle);
  window_host_->SetIconPng(ReadSkinFile("icon_norr.png"));
  window_host_->SetOnClosed(quit_main_loop);
  window_host_->SetOnDpiChanged([this](int dpi) { main_window_->OnDisplayDpiChanged(dpi); });
  window_host_->SetOnFirstFrame([] {
    // Tests wait for this line instead of polling the display.
    if (std::getenv("QUILLOR_REPORT_FIRST_FRAME")) {
      std::printf("quillor: first frame\n");
      std::fflush(stdout);
    }
  });
  window_host_->CenterOnScreen();
  window_host_->Show();

  instance_messenger_ = std::make_unique<platform::InstanceMessenger>();
  platform::InstanceLock lock_location(platform::InstanceLock::DefaultFolder());
  instance_messenger_->Listen(lock_location.socket_path(), [this](uint32_t message) {
    LOG(INFO) << "message " << message << " from another instance";
    if (message == platform::kActivateInstanceMessage && window_host_ && window_host_->IsOpen())
      window_host_->Present();
  });
}

void ProcessStarter::PostThreadsShutdown() {
  instance_messenger_.reset();
  RemoveDispatcher();
  ShutdownDesktopAfterRun();
  LOG(INFO) << "stop";
}
