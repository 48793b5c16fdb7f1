/* Example hospitals for a new working database (scripts/mkdb --examples).
   Made-up names and codes; the folder columns name each hospital's registry
   folders for round-the-clock care, day hospital at a polyclinic, hospital
   at home and day hospital at a hospital. The reference data of their
   region follows in reference.sql; the example month of scripts/example is
   of hospitals 1 (code 37001) and 2 (37002). */

INSERT INTO LPU (ID, NAME, MCOD, FNAME, UROV, GS, DIR, DIRDN, DIRDOM, DIRDNST, ATTACH, ONECHANEL, FED_LPU, UR_KSG)
VALUES (1, 'ГБУЗ Городская больница №1', '37001',
        'Государственное бюджетное учреждение здравоохранения "Городская больница №1"',
        'Г', 'g', 'GB1', 'GB1_DN', 'GB1_DOM', 'GB1_DNST', 1, 0, 0, 2);

INSERT INTO LPU (ID, NAME, MCOD, FNAME, UROV, GS, DIR, DIRDN, DIRDOM, DIRDNST, ATTACH, ONECHANEL, FED_LPU, UR_KSG)
VALUES (2, 'ГБУЗ Городская больница №2', '37002',
        'Государственное бюджетное учреждение здравоохранения "Городская больница №2"',
        'Г', 'g', 'GB2', 'GB2_DN', 'GB2_DOM', 'GB2_DNST', 1, 0, 0, 2);

INSERT INTO LPU (ID, NAME, MCOD, FNAME, UROV, GS, DIR, DIRDN, DIRDOM, DIRDNST, ATTACH, ONECHANEL, FED_LPU, UR_KSG)
VALUES (3, 'ГБУЗ Областная клиническая больница', '37003',
        'Государственное бюджетное учреждение здравоохранения "Областная клиническая больница"',
        'К', 'g', 'OKB', 'OKB_DN', 'OKB_DOM', 'OKB_DNST', 0, 0, 0, 3);

INSERT INTO LPU (ID, NAME, MCOD, FNAME, UROV, GS, DIR, DIRDN, DIRDOM, DIRDNST, ATTACH, ONECHANEL, FED_LPU, UR_KSG)
VALUES (4, 'ГБУЗ Районная больница №1', '37004',
        'Государственное бюджетное учреждение здравоохранения "Районная больница №1"',
        'Р', 's', 'RB1', 'RB1_DN', 'RB1_DOM', 'RB1_DNST', 1, 0, 0, 1);

INSERT INTO LPU_MCOD (LPU_ID, MCOD, NAME) VALUES (1, '37001', 'ГБУЗ Городская больница №1');
INSERT INTO LPU_MCOD (LPU_ID, MCOD, NAME) VALUES (2, '37002', 'ГБУЗ Городская больница №2');
INSERT INTO LPU_MCOD (LPU_ID, MCOD, NAME) VALUES (3, '37003', 'ГБУЗ Областная клиническая больница');
INSERT INTO LPU_MCOD (LPU_ID, MCOD, NAME) VALUES (4, '37004', 'ГБУЗ Районная больница №1');

COMMIT;
