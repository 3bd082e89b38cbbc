/*
 * Walks a graph of names from the things each technique's passes mention and collects the indices
 * of the effect parameters met on the way. ResolveUsedParameters feeds one Reach per technique
 * with state parameters and shader calls; these all end in Name, which follows the graph and fills
 * two shared sets, names seen and parameters used. The result is read once all passes have been
 * fed in.
 */
#include "platform/gfx/compiler/fx_reach.h"

#include <algorithm>
#include <set>

#include "platform/gfx/compiler/fx_lexer.h"

namespace gfx::fx {

namespace {

class Reach {
public:
    Reach(const ReachGraph& graph, const EffectModel& model) : graph_(graph), model_(model) {
        for (std::uint32_t i = 0; i < model.parameters.size(); ++i) parameterIndex_[model.parameters[i].name] = i;
    }

    // A worklist, not recursion: a long chain of calls must not use up the stack.
    void Name(const std::string& first) {
        std::vector<const std::string*> pending{&first};
        while (!pending.empty()) {
            // The reference is to the string in the graph or in the caller, not to the vector
            // slot, so it outlives the pop.
            const std::string& name = *pending.back();
            pending.pop_back();
            // Skipping names already seen ends the walk on recursive or mutually dependent
            // definitions.
            if (!seen_.insert(name).second) continue;
            const auto parameter = parameterIndex_.find(name);
            if (parameter != parameterIndex_.end()) used_.insert(parameter->second);
            const auto node = graph_.find(name);
            if (node == graph_.end()) continue;
            for (const std::string& next : node->second) pending.push_back(&next);
        }
    }

    void Parameter(std::uint32_t index) {
        // An index past the end of the list is ignored, so callers pass state indices unchecked.
        if (index < model_.parameters.size()) Name(model_.parameters[index].name);
    }

    void Text(const std::string& text) {
        Lexer lexer(text);
        for (Token token = lexer.Next(); token.kind != Token::End; token = lexer.Next()) {
            if (token.kind == Token::Identifier && !lexer.AfterDot()) Name(token.text);
        }
    }

    void Call(const ShaderCall& call) {
        if (!call.present) return;
        Name(call.entry);
        for (const std::string& argument : call.arguments) Text(argument);
    }

    // The set yields each index once, in ascending order.
    std::vector<std::uint32_t> Used() const { return std::vector<std::uint32_t>(used_.begin(), used_.end()); }

private:
    const ReachGraph& graph_;
    const EffectModel& model_;
    std::map<std::string, std::uint32_t> parameterIndex_;
    std::set<std::string> seen_;
    std::set<std::uint32_t> used_;
};

}  // namespace

void ResolveUsedParameters(const ReachGraph& graph, EffectModel* model) {
    for (Technique& technique : model->techniques) {
        // A fresh Reach keeps one technique's names out of the next one's result.
        Reach reach(graph, *model);
        for (const Pass& pass : technique.passes) {
            for (const StateSetting& state : pass.states) reach.Parameter(state.parameter);
            for (const UnitSetting& state : pass.samplerStates) reach.Parameter(state.setting.parameter);
            for (const UnitSetting& texture : pass.textures) reach.Parameter(texture.setting.parameter);
            reach.Call(pass.vertexShader);
            reach.Call(pass.pixelShader);
        }
        technique.usedParameters = reach.Used();
    }
}

}  // namespace gfx::fx
