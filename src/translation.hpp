// The translation gizmo: dragging the selection along one axis.
#pragma once

namespace translation {

struct TranslationGizmo {
    bool dragging = false;  // an axis drag is in progress
};

}  // namespace translation
