// Model geometry per kind and the model column of the case tables.
//
// Every part size comes from the case's own sizes: t (edge thickness) is at
// most 0.12 of the smallest size and m (caster space) at most a quarter of
// the height, so a case of positive size always yields parts of positive size.
#include "model/models.hpp"

#include <algorithm>
#include <cmath>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <glm/geometric.hpp>

namespace models {
namespace {

using case_::CaseRecord;

// Working measures of one case in metres, filled by dimensions() and read by the part builders, so
// that posts, decks, rails and casters of one model agree on where they meet.
struct Dimensions {
    float w, d, h;
    float t;  // edge thickness of posts, rails, decks and caster blocks
    float m;  // height of the base space that holds the casters
    float e;  // depth of a caster block
};

// Derives t, m and e from the record; the caps keep large cases from getting oversized parts. A
// 1.2 x 0.6 x 0.8 case gives t = min(0.072, 0.05) = 0.05, m = min(0.2, 0.14) = 0.14 and e =
// min(0.1, 0.15) = 0.1.
Dimensions dimensions(const CaseRecord& record) {
    Dimensions k{record.width, record.depth, record.height, 0.0f, 0.0f, 0.0f};
    k.t = std::min(0.12f * std::min({k.w, k.d, k.h}), 0.05f);
    // Of all kinds, only a video dolly heeds the casters flag here; without casters its deck sits
    // on the ground. model_parts must test the same flag before adding its caster blocks, or they
    // would have no height.
    const bool no_caster_space = record.model == case_::kVideoDolly && !record.casters;
    k.m = no_caster_space ? 0.0f : std::min(0.25f * k.h, 0.14f);
    // At a quarter of the depth at most, the front and back blocks on one side leave at least half
    // the depth open between them.
    k.e = std::min(2.0f * k.t, 0.25f * k.d);
    return k;
}

// Adds an unrotated part; the quaternion takes w first, so 1, 0, 0, 0 is the identity.
void add(std::vector<ModelPart>& parts, glm::vec3 centre, glm::vec3 size) {
    parts.push_back(ModelPart{glm::quat(1.0f, 0.0f, 0.0f, 0.0f), centre, size});
}

constexpr float kSides[2] = {-1.0f, 1.0f};

// Puts a block under each corner of the footprint. Subtracting half the block's own size from w/2
// and d/2 keeps its outer faces flush with the case, and the centre at m/2 makes it fill the
// height from 0 to m.
void add_caster_blocks(std::vector<ModelPart>& parts, const Dimensions& k) {
    for (float sx : kSides) {
        for (float sy : kSides) {
            add(parts, {sx * (k.w / 2 - k.t / 2), sy * (k.d / 2 - k.e / 2), k.m / 2}, {k.t, k.e, k.m});
        }
    }
}

// The corners of a part in the case's frame, in the order of box_corners.
std::array<glm::vec3, 8> corners(const ModelPart& part) {
    // Corners are taken about the origin, so the part turns about its own centre before it is
    // moved into place.
    const std::array<glm::vec3, 8> local = box_corners(part.size);
    std::array<glm::vec3, 8> world;
    for (std::size_t i = 0; i < 8; ++i) world[i] = part.centre + part.rotation * local[i];
    return world;
}

// Corner numbers of the six faces, each counter-clockwise seen from outside.
constexpr std::array<std::array<int, 4>, 6> kFaceCorners{{
    {0, 3, 2, 1},  // bottom
    {4, 5, 6, 7},  // top
    {0, 1, 5, 4},  // -y side
    {1, 2, 6, 5},  // +x side
    {2, 3, 7, 6},  // +y side
    {3, 0, 4, 7},  // -x side
}};

void append_part_faces(std::vector<ModelFace>& faces, const ModelPart& part) {
    const auto c = corners(part);
    for (const auto& f : kFaceCorners) faces.push_back({c[f[0]], c[f[1]], c[f[2]], c[f[3]]});
}

// Splits the quad into a fan from corner 0, the triangles 0-1-2 and 0-2-3, which keeps the face's
// winding. Vertices are repeated rather than shared, six per face, so that each can carry the flat
// normal.
void append_face_triangles(ModelMesh& mesh, const ModelFace& face) {
    const glm::vec3 cross = glm::cross(face[1] - face[0], face[2] - face[0]);
    const float length = glm::length(cross);
    // A face without area, or one whose cross product overflows, gets a zero normal; dividing by
    // its length would put NaN or infinity into the mesh.
    const glm::vec3 normal = (length > 0.0f && std::isfinite(length)) ? cross / length : glm::vec3(0.0f);
    for (std::size_t j = 1; j + 1 < face.size(); ++j) {
        for (const glm::vec3& p : {face[0], face[j], face[j + 1]}) {
            mesh.positions.push_back(p);
            mesh.normals.push_back(normal);
        }
    }
}

SqliteError error_from(const SQLite::Exception& e) { return {e.getErrorCode(), e.getExtendedErrorCode(), e.what()}; }

// The whitelisted spelling of a case table, so that only these constants
// ever reach the SQL text.
std::optional<std::string> known_table(std::string_view table) {
    for (std::string_view known : kCaseTables) {
        if (known == table) return std::string(known);
    }
    return std::nullopt;
}

// Built here without asking SQLite, in the same form as a real failure, so callers handle both
// alike.
SqliteError unknown_table_error(std::string_view table) {
    return {SQLITE_MISUSE, SQLITE_MISUSE, "Not a case table: \"" + std::string(table) + "\""};
}

}  // namespace

// The names are indexed by the kind's value, so their order must follow the enumeration. A value
// past the end reads as "Flightcase", matching the plain box build_model_mesh draws for it.
std::string_view model_name(case_::CaseModel model) {
    static constexpr std::array<std::string_view, case_::kModelCount> kNames{"Flightcase", "Truss", "Pre-rig / HUD",
                                                                             "Set cart", "Video panel dolly"};
    return model < kNames.size() ? kNames[model] : std::string_view("Flightcase");
}

std::vector<ModelPart> model_parts(const CaseRecord& record) {
    std::vector<ModelPart> parts;
    const Dimensions k = dimensions(record);
    const float w = k.w, d = k.d, h = k.h, t = k.t, m = k.m;
    switch (record.model) {
        case case_::kTruss: add(parts, {0.0f, 0.0f, h / 2}, {w, d, h}); break;
        case case_::kPreRig: {
            // Height where the posts end and the upper box begins, 62% of the way from the caster
            // space to the top. With h = 1.0 and m = 0.14, o is about 0.673: posts run from 0.14
            // to 0.673 and the box from there to 1.0.
            const float o = m + 0.62f * (h - m);
            add(parts, {0.0f, 0.0f, (h + o) / 2}, {w, d, h - o});
            for (float sx : kSides) {
                for (float sy : kSides) {
                    add(parts, {sx * (w / 2 - t / 2), sy * (d / 2 - t / 2), (m + o) / 2}, {t, t, o - m});
                }
            }
            add_caster_blocks(parts, k);
            break;
        }
        case case_::kSetCart:
            add(parts, {0.0f, 0.0f, m + t / 2}, {w, d, t});
            for (float sy : kSides) {
                for (float sx : kSides) {
                    // Posts run from the top of the deck to the full height, so the rails added
                    // below overlap their upper ends. Since m is at most 0.25 h and t at most 0.12
                    // h, at least 0.63 h is left for them.
                    add(parts, {sx * (w / 2 - t / 2), sy * (d / 2 - t / 2), (h + m + t) / 2}, {t, t, h - m - t});
                }
                add(parts, {0.0f, sy * (d / 2 - t / 2), h - t / 2}, {w, t, t});
            }
            add_caster_blocks(parts, k);
            break;
        case case_::kVideoDolly: {
            // Five upright panels share the depth left between margins of t. With d = 1.1 and t =
            // 0.05 the pitch is 0.2: centres lie at -0.4, -0.2, 0, 0.2 and 0.4, and each panel is
            // 0.06 thick.
            const float pitch = (d - 2 * t) / 5;
            add(parts, {0.0f, 0.0f, m + t / 2}, {w, d, t});
            for (int i = 0; i < 5; ++i) {
                add(parts, {0.0f, static_cast<float>(i - 2) * pitch, m + t + (h - t - m) / 2},
                    {w - 2 * t, 0.3f * pitch, h - t - m});
            }
            if (record.casters) add_caster_blocks(parts, k);
            break;
        }
        default:  // a Flightcase, or a kind this build does not know: the plain box
            break;
    }
    return parts;
}

std::vector<ModelFace> model_faces(const CaseRecord& record) {
    std::vector<ModelFace> faces;
    const auto parts = model_parts(record);
    faces.reserve(parts.size() * kFaceCorners.size());
    for (const auto& part : parts) append_part_faces(faces, part);
    return faces;
}

// Corner i + 4 lies directly above corner i. kFaceCorners relies on this numbering, so changing
// the order here would break the faces and their outward normals.
std::array<glm::vec3, 8> box_corners(glm::vec3 size) {
    const glm::vec3 h = size * 0.5f;
    return {{
        {-h.x, -h.y, -h.z},
        {h.x, -h.y, -h.z},
        {h.x, h.y, -h.z},
        {-h.x, h.y, -h.z},
        {-h.x, -h.y, h.z},
        {h.x, -h.y, h.z},
        {h.x, h.y, h.z},
        {-h.x, h.y, h.z},
    }};
}

std::array<ModelFace, 6> box_faces(const ModelPart& part) {
    const auto c = corners(part);
    std::array<ModelFace, 6> faces;
    for (std::size_t i = 0; i < kFaceCorners.size(); ++i) {
        const auto& f = kFaceCorners[i];
        faces[i] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
    }
    return faces;
}

ModelMesh build_model_mesh(const CaseRecord& record) {
    std::vector<ModelFace> faces;
    // Unknown kinds join the Flightcase because model_parts has no boxes for them and their mesh
    // would be empty. This cube has edge 1 and is centred on the origin, so it must be scaled and
    // placed by the case's size, while the other meshes are already in metres with their bottom at
    // z = 0.
    if (record.model == case_::kFlightcase || record.model >= case_::kModelCount) {
        append_part_faces(faces, ModelPart{glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f), glm::vec3(1.0f)});
    } else {
        faces = model_faces(record);
    }
    ModelMesh mesh;
    mesh.positions.reserve(faces.size() * 6);
    mesh.normals.reserve(faces.size() * 6);
    for (const auto& face : faces) append_face_triangles(mesh, face);
    return mesh;
}

std::variant<std::vector<std::string>, SqliteError> model_column_names(SQLite::Database& db, std::string_view table) {
    const auto name = known_table(table);
    if (!name) return unknown_table_error(table);
    try {
        SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
        query.bind(1, *name);
        std::vector<std::string> names;
        while (query.executeStep()) names.push_back(query.getColumn(0).getString());
        return names;
    } catch (const SQLite::Exception& e) {
        return error_from(e);
    }
}

std::optional<SqliteError> upgrade_model_column(SQLite::Database& db, std::string_view table) {
    const auto name = known_table(table);
    if (!name) return unknown_table_error(table);

    auto columns = model_column_names(db, *name);
    if (auto* error = std::get_if<SqliteError>(&columns)) return *error;
    const auto& names = std::get<std::vector<std::string>>(columns);
    // SQLite accepts a NOT NULL column on an existing table only with a non-null default; existing
    // rows get kind 0.
    const std::string add_column =
        "ALTER TABLE " + *name + " ADD COLUMN model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 4);";

    try {
        // A missing table also lands here, with no names at all, and the ALTER TABLE then reports
        // the failure.
        if (std::find(names.begin(), names.end(), "model") == names.end()) {
            db.exec(add_column);
            return std::nullopt;
        }

        SQLite::Statement definition(db, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?");
        definition.bind(1, *name);
        if (!definition.executeStep()) {
            return SqliteError{SQLITE_ERROR, SQLITE_ERROR, "no such table: " + *name};
        }
        // The check is recognised by its text in the stored CREATE statement. After a rebuild that
        // text reads BETWEEN 0 AND 4, so a second run stops here.
        if (definition.getColumn(0).getString().find("BETWEEN 0 AND 3") == std::string::npos) return std::nullopt;
        definition.reset();
    } catch (const SQLite::Exception& e) {
        return error_from(e);
    }

    // The old column only allows kinds 0 to 3. SQLite cannot change a check
    // in place, so the values move through a renamed column.
    const std::string indent = "\n                ";
    // The order matters: renaming frees the name, and the old column may go only once its values
    // are copied. Values 0 to 3 all pass the wider check. The new column ends up last in the
    // table, so its position can change.
    const std::string rebuild = indent + "ALTER TABLE " + *name + " RENAME COLUMN model TO old_model;" + indent +
                                add_column + indent + "UPDATE " + *name + " SET model=old_model;" + indent +
                                "ALTER TABLE " + *name + " DROP COLUMN old_model;";
    try {
        // A savepoint works inside a transaction the caller already has open, where BEGIN would
        // fail, and starts one of its own otherwise.
        db.exec("SAVEPOINT video_model;");
    } catch (const SQLite::Exception& e) {
        return error_from(e);
    }
    try {
        db.exec(rebuild);
    } catch (const SQLite::Exception& failed) {
        try {
            // ROLLBACK TO undoes the steps but leaves the savepoint open, so it needs the RELEASE
            // as well. The caller gets the rebuild's error, unless the undoing itself fails.
            db.exec("ROLLBACK TO video_model; RELEASE video_model;");
        } catch (const SQLite::Exception& e) {
            return error_from(e);
        }
        return error_from(failed);
    }
    try {
        // With no outer transaction this release is the commit, so it can still fail and its error
        // is returned too.
        db.exec("RELEASE video_model;");
    } catch (const SQLite::Exception& e) {
        return error_from(e);
    }
    return std::nullopt;
}

}  // namespace models
