/* Expertise database: the indexes that the statements run per case, per
   ward stay or per representative of a reception need to find their rows
   without reading a whole registry for each of them:

     STACION_PERSON   the cases of one person: the look-ups of a case paid
                      earlier and of overlapping stays in other registries,
                      run for every checked ward stay;
     PARENTS_PERSON   the representatives of one person: the newborn codes of
                      a DBF package, matched for every representative of the
                      new registry.

   scripts/mkdb runs this script on every new database. An installation's
   own database can be given what it lacks by running the same script on it
   (see the README of the checkout): an index is made only when its table has
   no active index that begins with the same columns, so an index the
   installation made under a name of its own is left alone and a second run
   changes nothing.

   It then recomputes the selectivity of the indexes of the tables that the
   registries fill. The engine computes it when an index is made and never
   again: a database made from sql/ keeps 0 for every index, and an
   installation's database the figures of the day its indexes were made,
   however much it has grown since. The statements that read a registry's
   rows reach them through that registry's own index in an order they fix,
   whatever the figures say, and were tried with both; the look-ups in the
   reference tables were not, so their figures are left as they are. */

SET TERM ^ ;

EXECUTE BLOCK AS
  /* Makes the index unless the table has an active index whose leading
     columns are these (c2 to c4 NULL when fewer). */
  DECLARE PROCEDURE ENSURE_INDEX (INDEX_NAME VARCHAR(31), TABLE_NAME VARCHAR(31), C1 VARCHAR(31),
                                  C2 VARCHAR(31), C3 VARCHAR(31), C4 VARCHAR(31))
  AS
    DECLARE WANTED INTEGER;
  BEGIN
    WANTED = IIF(C2 IS NULL, 1, IIF(C3 IS NULL, 2, IIF(C4 IS NULL, 3, 4)));
    IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES I
                     WHERE I.RDB$RELATION_NAME = :TABLE_NAME AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0
                       AND I.RDB$EXPRESSION_BLR IS NULL
                       AND (SELECT COUNT(*) FROM RDB$INDEX_SEGMENTS S
                             WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME
                               AND ((S.RDB$FIELD_POSITION = 0 AND S.RDB$FIELD_NAME = :C1)
                                 OR (S.RDB$FIELD_POSITION = 1 AND S.RDB$FIELD_NAME = :C2)
                                 OR (S.RDB$FIELD_POSITION = 2 AND S.RDB$FIELD_NAME = :C3)
                                 OR (S.RDB$FIELD_POSITION = 3 AND S.RDB$FIELD_NAME = :C4))) = :WANTED)) THEN
      EXECUTE STATEMENT 'CREATE INDEX ' || INDEX_NAME || ' ON ' || TABLE_NAME || ' (' || C1 ||
                        COALESCE(', ' || C2, '') || COALESCE(', ' || C3, '') || COALESCE(', ' || C4, '') || ')';
  END
BEGIN
  EXECUTE PROCEDURE ENSURE_INDEX ('STACION_PERSON', 'STACION', 'FAMILY', 'NAME', 'FATHER', 'DR');
  EXECUTE PROCEDURE ENSURE_INDEX ('PARENTS_PERSON', 'PARENTS', 'FAMILY', 'NAME', 'FATHER', 'DR');
END^

/* A statement prepared before keeps its plan: run this when no reception
   is running, as for the indexes above. */
EXECUTE BLOCK AS
  DECLARE INDEX_NAME VARCHAR(31);
BEGIN
  FOR SELECT TRIM(I.RDB$INDEX_NAME) FROM RDB$INDICES I
       WHERE I.RDB$RELATION_NAME IN ('REPORTS', 'STACION', 'MTL', 'DIAGS', 'OPERAT', 'PARENTS', 'MTLUSL',
                                     'CONSILIUM', 'ONCOLOGY', 'ONCO_DIAGNOSTIC', 'ONCO_DECLINE', 'ONCO_USLUG',
                                     'ONCO_MEDICALS', 'ONCO_DIRECTION', 'MEK_CASES', 'MTL_CALC_HISTORY',
                                     'MTL_KSLP', 'LEKAR', 'XML_FILES', 'OTPUSK')
         AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0
       INTO :INDEX_NAME
  DO
    EXECUTE STATEMENT 'SET STATISTICS INDEX ' || INDEX_NAME;
END^

SET TERM ; ^

COMMIT;
