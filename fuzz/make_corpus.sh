#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets: for the document target small
# project files of several schema versions, made with the sqlite3
# command-line tool from the same schema steps the program runs; for the
# application database target small databases of the current schema; for the
# case-list, library import, inventory, settings and theme targets small
# texts of each.
# Usage: fuzz/make_corpus.sh [corpus-dir]
set -euo pipefail

corpus=${1:-"$(dirname "$0")/corpus"}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out="$corpus/document"
mkdir -p "$out"

step1="
CREATE TABLE trucks (id INTEGER PRIMARY KEY, name TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL);
CREATE TABLE cases (id INTEGER PRIMARY KEY, placed INTEGER NOT NULL CHECK(placed IN (0,1)), group_id TEXT, preset_name TEXT, category TEXT NOT NULL, width REAL NOT NULL CHECK(width > 0), depth REAL NOT NULL CHECK(depth > 0), height REAL NOT NULL CHECK(height > 0), tipped INTEGER NOT NULL CHECK(tipped IN (0,1)), start_tipped INTEGER NOT NULL CHECK(start_tipped IN (0,1)), casters INTEGER NOT NULL CHECK(casters IN (0,1)), colour TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL);
CREATE TABLE bars (id INTEGER PRIMARY KEY, truck_id INTEGER NOT NULL REFERENCES trucks(id), track INTEGER NOT NULL CHECK(track >= 0), slot INTEGER NOT NULL CHECK(slot >= 0));"
step2="
ALTER TABLE cases ADD COLUMN rotation_x REAL NOT NULL DEFAULT 0;
ALTER TABLE cases ADD COLUMN rotation_y REAL NOT NULL DEFAULT 0;
ALTER TABLE cases ADD COLUMN rotation_z REAL NOT NULL DEFAULT 0;
ALTER TABLE cases ADD COLUMN rotation_w REAL NOT NULL DEFAULT 1;"
step3="
ALTER TABLE cases ADD COLUMN model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 3);"
step4="
ALTER TABLE bars RENAME TO old_bars;
ALTER TABLE cases RENAME TO old_cases;
ALTER TABLE trucks RENAME TO old_trucks;
CREATE TABLE packs (id INTEGER PRIMARY KEY, name TEXT NOT NULL CHECK(length(trim(name)) > 0));
INSERT INTO packs (id,name) VALUES (0,'Pack 1');
CREATE TABLE trucks (id INTEGER NOT NULL, name TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, pack_id INTEGER NOT NULL REFERENCES packs(id), PRIMARY KEY(pack_id,id));
CREATE TABLE cases (id INTEGER NOT NULL, placed INTEGER NOT NULL CHECK(placed IN (0,1)), group_id TEXT, preset_name TEXT, category TEXT NOT NULL, width REAL NOT NULL CHECK(width > 0), depth REAL NOT NULL CHECK(depth > 0), height REAL NOT NULL CHECK(height > 0), tipped INTEGER NOT NULL CHECK(tipped IN (0,1)), start_tipped INTEGER NOT NULL CHECK(start_tipped IN (0,1)), casters INTEGER NOT NULL CHECK(casters IN (0,1)), colour TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, rotation_x REAL NOT NULL DEFAULT 0, rotation_y REAL NOT NULL DEFAULT 0, rotation_z REAL NOT NULL DEFAULT 0, rotation_w REAL NOT NULL DEFAULT 1, model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 3), pack_id INTEGER NOT NULL REFERENCES packs(id), PRIMARY KEY(pack_id,id));
CREATE TABLE bars (id INTEGER NOT NULL, truck_id INTEGER NOT NULL, track INTEGER NOT NULL CHECK(track >= 0), slot INTEGER NOT NULL CHECK(slot >= 0), pack_id INTEGER NOT NULL REFERENCES packs(id), PRIMARY KEY(pack_id,id), FOREIGN KEY(pack_id,truck_id) REFERENCES trucks(pack_id,id));
INSERT INTO trucks (id,name,x,y,z,pack_id) SELECT id,name,x,y,z,0 FROM old_trucks;
INSERT INTO cases (id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,casters,colour,x,y,z,rotation_x,rotation_y,rotation_z,rotation_w,model,pack_id) SELECT id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,casters,colour,x,y,z,rotation_x,rotation_y,rotation_z,rotation_w,model,0 FROM old_cases;
INSERT INTO bars (id,truck_id,track,slot,pack_id) SELECT id,truck_id,track,slot,0 FROM old_bars;
DROP TABLE old_bars;
DROP TABLE old_cases;
DROP TABLE old_trucks;"
step5="
ALTER TABLE cases RENAME COLUMN model TO old_model;
ALTER TABLE cases ADD COLUMN model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 4);
UPDATE cases SET model=old_model;
ALTER TABLE cases DROP COLUMN old_model;"
step6="
ALTER TABLE trucks ADD COLUMN width REAL NOT NULL DEFAULT 2.4 CHECK(width BETWEEN 0.5 AND 5.0);
ALTER TABLE trucks ADD COLUMN length REAL NOT NULL DEFAULT 13.58 CHECK(length BETWEEN 1.0 AND 30.0);
ALTER TABLE trucks ADD COLUMN height REAL NOT NULL DEFAULT 2.936 CHECK(height BETWEEN 0.5 AND 5.0);"
step7="
UPDATE trucks SET width = 2.472 WHERE ABS(width - 2.4) < 0.000001 AND ABS(length - 13.58) < 0.000001 AND ABS(height - 2.936) < 0.000001;"
step8="
ALTER TABLE trucks ADD COLUMN identity TEXT NOT NULL DEFAULT '';
UPDATE trucks SET identity = 'legacy-' || id;
CREATE UNIQUE INDEX truck_identity_per_pack ON trucks(pack_id, identity);"
steps=("$step1" "$step2" "$step3" "$step4" "$step5" "$step6" "$step7" "$step8")

# make <file> <version> <rows>: the schema of <version>, its header, the rows.
make() {
    local file="$out/$1" version=$2 rows=$3 schema="PRAGMA page_size=512;" k
    for ((k = 0; k < version; k++)); do schema+="${steps[$k]}"; done
    rm -f "$file"
    sqlite3 "$file" "$schema
PRAGMA application_id=1346454347;
PRAGMA user_version=$version;
$rows
VACUUM;"
}

cases1="INSERT INTO cases (id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,casters,colour,x,y,z) VALUES
 (0,1,'1','Amp rack','Audio',0.6,0.8,1.2,0,1,1,'red',0,-6,0),
 (1,1,'1',NULL,'Audio',0.6,0.8,1.2,0,1,1,'red',0,-5,0),
 (2,0,NULL,NULL,'Lighting',0.6,1.22,0.9,1,1,1,'blue',0,0,0);"

make v1.pack 1 "INSERT INTO trucks (id,name,x,y,z) VALUES (0,'Truck 1',0,0,0),(1,'Truck 2',3,0,0);
$cases1
INSERT INTO bars (id,truck_id,track,slot) VALUES (0,1,2,10);"

make v3.pack 3 "INSERT INTO trucks (id,name,x,y,z) VALUES (0,'Truck 1',0,0,0);
$cases1
UPDATE cases SET model=id, rotation_z=0.70710678, rotation_w=0.70710678 WHERE id=1;"

make v5.pack 5 "INSERT INTO packs (id,name) VALUES (1,'Stage B');
INSERT INTO trucks (id,name,x,y,z,pack_id) VALUES (0,'Truck 1',0,0,0,0),(0,'Truck 1',0,0,0,1);
INSERT INTO cases (id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,casters,colour,x,y,z,model,pack_id) VALUES
 (0,1,'2','Dolly','Video',0.8,1.4,1.5,0,0,1,'yellow',0,-6,0,4,0),
 (0,0,NULL,NULL,'Video',0.8,1.4,1.5,0,0,1,'yellow',0,0,0,4,1);
INSERT INTO bars (id,truck_id,track,slot,pack_id) VALUES (0,0,3,265,1);"

make v6.pack 6 "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height) VALUES
 (0,'Truck 1',0,0,0,0,2.4,13.58,2.936),(1,'Van',3,0,0,0,2.03,4.06,2.2);"

make v7.pack 7 "INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height) VALUES (0,'Truck 1',0,0,0,0,2.472,13.58,2.936);
INSERT INTO cases (id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,casters,colour,x,y,z,pack_id) VALUES
 (0,1,'1','Amp rack','Audio',0.6,0.8,1.2,0,1,1,'red',0,-6,0,0),
 (3,0,NULL,NULL,'Lighting',0.6,1.22,0.9,1,1,1,'blue',0,0,0,0);"

make v8.pack 8 "INSERT INTO packs (id,name) VALUES (1,'Festival (alt)');
INSERT INTO trucks (id,name,x,y,z,pack_id,width,length,height,identity) VALUES
 (0,'Truck 1',-1.3,0,0,0,2.472,13.58,2.936,'legacy-0'),
 (1,'Truck 2',1.3,0,0,0,2.5,8,2.45,'3f2b0c9e-1d2a-4c1b-9a55-0f0e7d3c2b1a'),
 (0,'Truck 1',0,0,0,1,2.472,13.58,2.936,'legacy-0');
INSERT INTO cases (id,placed,group_id,preset_name,category,width,depth,height,tipped,start_tipped,casters,colour,x,y,z,rotation_x,rotation_y,rotation_z,rotation_w,model,pack_id) VALUES
 (0,1,'3','Amp rack','Audio',0.6,0.8,1.2,0,1,1,'red',-1.3,-6,0,0,0,0.70710678,0.70710678,0,0),
 (1,1,NULL,NULL,'Truss',0.3,3,0.3,1,1,0,'grey',-1.3,-3,0,0,0,0,1,1,0),
 (2,0,'+4','Cart','Set',1,1,1,0,0,1,'green',0,0,0,0,0,1,0,3,0),
 (0,0,NULL,NULL,'Audio',0.6,0.8,1.2,0,1,1,'red',0,0,0,0,0,0,1,0,1);
INSERT INTO bars (id,truck_id,track,slot,pack_id) VALUES (0,0,0,0,0),(1,1,3,100,0);"

ls -l "$out"

# The application database target: small databases as the program leaves
# them (the schema after every migration), one plain, one with a prefab.
out="$corpus/app_database"
mkdir -p "$out"
app_schema="PRAGMA page_size=512;
CREATE TABLE libraries (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE cases (library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE, position INTEGER NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL, width REAL NOT NULL CHECK(width>0), depth REAL NOT NULL CHECK(depth>0), height REAL NOT NULL CHECK(height>0), colour TEXT NOT NULL, start_tipped INTEGER NOT NULL, casters INTEGER NOT NULL, model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 4), PRIMARY KEY(library_id,position), UNIQUE(library_id,name));
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE prefabs (library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE, position INTEGER NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL, PRIMARY KEY(library_id, position));
CREATE TABLE prefab_cases (library_id INTEGER NOT NULL, prefab_position INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT, category TEXT NOT NULL, width REAL NOT NULL, depth REAL NOT NULL, height REAL NOT NULL, colour TEXT NOT NULL, start_tipped INTEGER NOT NULL, tipped INTEGER NOT NULL, casters INTEGER NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL, qx REAL NOT NULL, qy REAL NOT NULL, qz REAL NOT NULL, qw REAL NOT NULL, model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 4), PRIMARY KEY(library_id, prefab_position, position), FOREIGN KEY(library_id, prefab_position) REFERENCES prefabs(library_id, position) ON DELETE CASCADE);
INSERT INTO settings VALUES ('current_library','1'),('video_dolly_presets_v1','1');
INSERT INTO libraries VALUES (0,'Generic Starter Library'),(1,'Tour');
INSERT INTO cases VALUES (0,0,'Amp rack','Audio',0.6,0.8,1.2,'Red',0,1,0),(1,0,'Truss 3m','Rigging',0.3,3,0.3,'Grey',1,0,1),(1,1,'Dolly','Video',0.8,1.4,1.5,'Yellow',0,1,4);"
rm -f "$out/plain.sqlite3" "$out/prefab.sqlite3"
sqlite3 "$out/plain.sqlite3" "$app_schema
VACUUM;"
sqlite3 "$out/prefab.sqlite3" "$app_schema
INSERT INTO prefabs VALUES (1,0,'Riser pair','Two risers side by side');
INSERT INTO prefab_cases VALUES (1,0,0,'Riser','Staging',2,1,0.4,'Black',0,0,0,0,0,0,0,0,0,1,3),(1,0,1,NULL,'Staging',2,1,0.4,'Black',0,0,0,2,0,0,0,0,0.70710678,0.70710678,3);
VACUUM;"
ls -l "$out"

# The text targets: one file per seed.
text_seed() {
    mkdir -p "$corpus/$1"
    printf '%s' "$3" >"$corpus/$1/$2"
}

mkdir -p "$corpus/case_csv"
cp "$source_dir/data/starter_library.csv" "$corpus/case_csv/starter.csv"
cp "$source_dir/data/legacy_default_library.csv" "$corpus/case_csv/legacy.csv"
mkdir -p "$corpus/library_import"
cp "$source_dir/data/starter_library.csv" "$corpus/library_import/starter.csv"
text_seed case_csv quoted.csv $'\xef\xbb\xbfname,width,depth,height,colour,start_tipped,casters,category\r\n"Rack, ""big""",600,400,900,Black,0,1,Audio\r\n\r\n  Spare  ,1200.5,800,600,grey,1,0,\r\n'
text_seed library_import quoted.csv $'name,width,depth,height,colour,start_tipped,casters,category,model\n"Rack, ""big""",600,400,900,Black,0,1,Audio,2\n  Spare  ,1200.5,800,600,grey,1,0,,4\n'
text_seed case_csv broken.csv $'name,width,depth,height,colour,start_tipped,casters\nA,0,1,1,Red,0,1\nB,"1,1,1,Red,0,1\n'

text_seed inventory_csv export.csv $'name,category,quantity,width,depth,height,colour,start_tipped,casters,model\nRack,Audio,4,600,400,900,Black,0,1,0\nCustom case,,1,1220,600,900,blue,1,1,4\n'
text_seed inventory_csv no_quantity.csv $'name,width,depth,height,colour,start_tipped,casters\n"Amp ""A""",600,800,1200,red,0,1\n'
text_seed inventory_csv bad_quantity.csv $'name,quantity,quantity\nA,+7,10001\n'

text_seed settings defaults.json '{"imperial":false,"labels":true,"library":"","page":"A3","scale":"Easy read (expanded)","split":0.15000000596046448,"truck":[2.4719998836517334,13.579999923706055,2.936000108718872],"views":[false,true,true,false,false]}'
text_seed settings odd.json '{ "imperial": true, "truck": [2, 31, 2], "zoom": 3, "page": "Letter", "scale": "1:50", "split": null, "views": [true, 1, false], "library": "Backline \u00e9" }'
text_seed settings broken.json '{"imperial":tru'

text_seed theme light $'light\n'
text_seed theme dark ' dark '
text_seed theme system 'system'
text_seed theme other $'Dark\r\n'
ls -l "$corpus"/case_csv "$corpus"/library_import "$corpus"/inventory_csv "$corpus"/settings "$corpus"/theme
