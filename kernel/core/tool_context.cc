// ToolContext: a Run built from an empty scenario and made active without
// running, so the adapters of the C API find it as they find a real run.
#include "cellsim/tool_context.h"

#include <optional>

#include "core/run.h"

namespace cellsim {

struct ToolContext::Impl {
    // The run keeps references to both: they live beside it.
    Scenario scenario;
    RunOptions options;
    std::optional<core::Run> run;
};

ToolContext::ToolContext(uint64_t seed, std::vector<std::string> model_dirs) : impl_(std::make_unique<Impl>()) {
    impl_->scenario.sim.seed = seed;
    impl_->scenario.sim.duration = 0;
    impl_->scenario.sim.model_dirs = std::move(model_dirs);
    impl_->run.emplace(impl_->scenario, impl_->options, core::Run::Use::Tool);
    impl_->run->open_tool();
}

ToolContext::~ToolContext() { impl_->run->close_tool(); }

bool ToolContext::ended() const { return impl_->run->status() != RunStatus::Completed; }

const std::vector<MessageRecord>& ToolContext::messages() const { return impl_->run->messages(); }

}  // namespace cellsim
