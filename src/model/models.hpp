// The five model kinds as simple geometry: the boxes of a model, their faces
// and a flat-shaded triangle mesh, all in the case's own frame (origin at the
// centre of its footprint at its bottom, x across the width, y along the
// depth, z up). Also the one database step about the model kind and the model
// column of the case tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "model/case_records.hpp"

namespace SQLite {
class Database;
}  // namespace SQLite

namespace models {

// One box of a model.
struct ModelPart {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // in the case's frame
    glm::vec3 centre{0.0f};                      // metres, case frame
    glm::vec3 size{0.0f};                        // full edge lengths

    bool operator==(const ModelPart&) const = default;
};

// Four corners, counter-clockwise seen from outside the box.
using ModelFace = std::array<glm::vec3, 4>;

// A triangle list without indices; every vertex carries its face's normal.
struct ModelMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
};

// An SQLite failure as SQLite reported it.
struct SqliteError {
    int code = 0;
    int extended_code = 0;
    std::string message;

    bool operator==(const SqliteError&) const = default;
};

std::string_view model_name(case_::CaseModel model);

// The boxes of the case's model (kind, width, depth, height, casters). A
// Flightcase has none: it is drawn as its plain box.
std::vector<ModelPart> model_parts(const case_::CaseRecord& record);

// Six faces per part, in part order: bottom, top, -y, +x, +y, -x.
std::vector<ModelFace> model_faces(const case_::CaseRecord& record);

// The eight corners of a box of `size` centred on the origin: the bottom four
// counter-clockwise from (-x, -y), then the top four above them.
std::array<glm::vec3, 8> box_corners(glm::vec3 size);

// The six faces of one box, in the order and winding of model_faces.
std::array<ModelFace, 6> box_faces(const ModelPart& part);

// The render mesh: the unit cube centred on the origin for a Flightcase,
// else two triangles per face of model_faces.
ModelMesh build_model_mesh(const case_::CaseRecord& record);

// The case tables whose model column this module maintains.
inline constexpr std::array<std::string_view, 2> kCaseTables{"cases", "prefab_cases"};

// Column names of one of kCaseTables, in table order.
std::variant<std::vector<std::string>, SqliteError> model_column_names(SQLite::Database& db, std::string_view table);

// Adds the model column to one of kCaseTables, or widens an old column whose
// check stops at 3 to take every kind. Values are kept; running it again
// changes nothing. Returns the SQLite error, or none on success.
std::optional<SqliteError> upgrade_model_column(SQLite::Database& db, std::string_view table);

}  // namespace models
