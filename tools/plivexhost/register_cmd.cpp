/*
 * Calls the registration entry point of the plug-in the host has already loaded and prints its
 * answer with the hive as it then stands; with --unregister the removal follows in the same run.
 * parse must come before run, since it leaves the choice in unregister_. No device is opened, so
 * the driver argument goes unused.
 */
#include "tools/plivexhost/register_cmd.h"

#include "Platform/Win32/win32_sim.h"
#include "tools/plivexhost/plugin.h"

namespace plivexhost {
namespace {

class RegisterCommand : public Command {
 public:
  const char* name() const override { return "register"; }
  const char* summary() const override { return "register the property-page plug-in and print the registry"; }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost register [--unregister]\n  %s\n"
                 "  --unregister  then remove it again and print the registry once more\n",
                 summary());
  }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    // Arguments are taken in order and the first that decides ends the parse: "--bogus --help" is
    // a bad command line, while "--help --bogus" prints the help.
    for (const std::string& a : args) {
      if (a == "--help" || a == "-h") return Parse::kHelp;
      if (a == "--unregister") {
        unregister_ = true;
        continue;
      }
      *error = "unknown option '" + a + "'";
      return Parse::kBad;
    }
    return Parse::kRun;
  }
  int run(PDRIVER_OBJECT /*driver*/) override {
    Plugin* plugin = loaded_plugin();
    if (!plugin) {
      std::fprintf(stderr, "plivexhost register: the plug-in is not loaded\n");
      return 1;
    }
    int result = 0;
    HRESULT hr = plugin->register_server();
    // The hive is printed before the answer is checked, so a registration that failed part way
    // still shows what it left behind.
    std::printf("DllRegisterServer: %s\n%s", hresult_text(hr).c_str(), win32sim::export_reg().c_str());
    if (FAILED(hr)) {
      std::fprintf(stderr, "plivexhost register: the plug-in did not register: DllRegisterServer answered %s\n",
                   hresult_text(hr).c_str());
      result = 1;
    }
    // The removal runs even after a failed registration. Its own success does not clear result, so
    // a failure in either step makes the command answer 1.
    if (unregister_) {
      hr = plugin->unregister_server();
      std::printf("DllUnregisterServer: %s\n%s", hresult_text(hr).c_str(), win32sim::export_reg().c_str());
      if (FAILED(hr)) {
        std::fprintf(stderr,
                     "plivexhost register: the plug-in did not unregister: DllUnregisterServer answered %s\n",
                     hresult_text(hr).c_str());
        result = 1;
      }
    }
    return result;
  }

 private:
  bool unregister_ = false;
};

}  // namespace

std::unique_ptr<Command> register_command() { return std::make_unique<RegisterCommand>(); }

}  // namespace plivexhost
